// The harmonics, their rotation and the decoders' designs, against values written out here:
// the real ACN/SN3D harmonics as polynomials of the unit vector, and rotations as matrices of
// Rodrigues' formula.

#include "dsp/AmbisonicDecoderDesign.h"
#include "dsp/SphericalHarmonicRotation.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velnor
{

namespace
{
    std::vector<double> written (double x, double y, double z)
    {
        const auto s3 = std::sqrt (3.0), s58 = std::sqrt (5.0 / 8.0), s15 = std::sqrt (15.0), s38 = std::sqrt (3.0 / 8.0);
        return { 1.0,
                 y, z, x,
                 s3 * x * y, s3 * y * z, 0.5 * (3.0 * z * z - 1.0), s3 * x * z, 0.5 * s3 * (x * x - y * y),
                 s58 * y * (3.0 * x * x - y * y), s15 * x * y * z, s38 * y * (5.0 * z * z - 1.0), 0.5 * z * (5.0 * z * z - 3.0),
                 s38 * x * (5.0 * z * z - 1.0), 0.5 * s15 * z * (x * x - y * y), s58 * x * (x * x - 3.0 * y * y) };
    }

    struct Matrix3
    {
        double m[3][3];
    };

    /** A rotation by `angle` radians about a unit axis. */
    Matrix3 rodrigues (double ax, double ay, double az, double angle)
    {
        const auto c = std::cos (angle), s = std::sin (angle), t = 1.0 - c;
        return { { { t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay },
                   { t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax },
                   { t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c } } };
    }

    std::vector<Direction> fullRangeSpeakersOf (SpeakerLayoutID id)
    {
        std::vector<Direction> directions;
        for (const auto& speaker : findLayout (id).speakers)
            if (speaker.isLfe == 0)
                directions.push_back (Direction::fromAngles (speaker.azimuth, speaker.elevation));
        return directions;
    }
} // namespace

TEST (SphericalHarmonics, AreTheAmbiXHarmonicsUpToTheThirdOrder)
{
    const std::pair<double, double> directions[] = { { 0, 0 }, { 90, 0 }, { -30, 20 }, { 135, -40 }, { 10, 90 }, { 200, -90 }, { 73, 61 } };

    for (const auto& [azimuth, elevation] : directions)
    {
        const auto d = Direction::fromAngles (azimuth, elevation);
        const auto expected = written (d.x, d.y, d.z);

        for (int order = 1; order <= 3; ++order)
        {
            const auto values = SphericalHarmonics::evaluate (d, order);

            for (int channel = 0; channel < SphericalHarmonics::maxChannels; ++channel)
                EXPECT_NEAR (values[(size_t) channel], channel < SphericalHarmonics::numChannels (order) ? expected[(size_t) channel] : 0.0, 1.0e-12)
                    << "ACN " << channel << " at " << azimuth << ", " << elevation << ", order " << order;
        }
    }
}

TEST (SphericalHarmonicRotation, MovesEveryPlaneWaveExactlyWhereTheRotationTakesIt)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    for (int trial = 0; trial < 40; ++trial)
    {
        double ax = unit (random), ay = unit (random), az = unit (random);
        const auto length = std::sqrt (ax * ax + ay * ay + az * az);
        const auto rotation = rodrigues (ax / length, ay / length, az / length, 3.2 * unit (random));

        SphericalHarmonicRotation sh;
        sh.set (rotation.m);

        for (int point = 0; point < 5; ++point)
        {
            const auto d = Direction::fromAngles (180.0 * unit (random), 90.0 * unit (random));
            const auto before = written (d.x, d.y, d.z);
            const auto& r = rotation.m;
            const auto after = written (r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
                                        r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z);

            for (int output = 0; output < 16; ++output)
            {
                double rotated = 0.0;
                for (int input = 0; input < 16; ++input)
                    rotated += sh.entry (output, input) * before[(size_t) input];

                EXPECT_NEAR (rotated, after[(size_t) output], 1.0e-9) << "ACN " << output << ", trial " << trial;
            }
        }
    }
}

TEST (SphericalHarmonicRotation, ForAHeadTurnedLeftTheFrontMovesRight)
{
    // The head turned 30° to the left hears the front at -30°; looking up 30°, it hears the
    // front 30° below; tilted 30° towards the right shoulder (its left ear raised), it hears
    // the room's left 30° below its own left.
    struct Case { double yaw, pitch, roll, azimuth, elevation, heardAzimuth, heardElevation; };

    for (const auto& c : { Case { 30, 0, 0, 0, 0, -30, 0 }, Case { 0, 30, 0, 0, 0, 0, -30 }, Case { 0, 0, 30, 90, 0, 90, -30 } })
    {
        SphericalHarmonicRotation sh;
        sh.setForHead (Rotation::fromYawPitchRoll (c.yaw, c.pitch, c.roll));

        const auto d = Direction::fromAngles (c.azimuth, c.elevation), heard = Direction::fromAngles (c.heardAzimuth, c.heardElevation);
        const auto before = written (d.x, d.y, d.z), expected = written (heard.x, heard.y, heard.z);

        for (int output = 0; output < 16; ++output)
        {
            double rotated = 0.0;
            for (int input = 0; input < 16; ++input)
                rotated += sh.entry (output, input) * before[(size_t) input];

            EXPECT_NEAR (rotated, expected[(size_t) output], 1.0e-9) << "ACN " << output << ", yaw " << c.yaw << ", pitch " << c.pitch << ", roll " << c.roll;
        }
    }
}

TEST (AmbisonicDecoderDesign, ASymmetricSetGetsAMirroredDecoderAtEveryOrder)
{
    // 22.2 is symmetric about the median plane: each speaker's mirror image must get the same
    // gains, with the sign of the channels that are odd in y (m < 0) turned over.
    const auto& layout = findLayout (SpeakerLayoutID::surround222);
    std::vector<SpeakerDefinition> speakers;
    for (const auto& speaker : layout.speakers)
        if (speaker.isLfe == 0)
            speakers.push_back (speaker);

    const auto directions = fullRangeSpeakersOf (SpeakerLayoutID::surround222);

    for (int order = 1; order <= 3; ++order)
    {
        for (const auto& decoder : { AmbisonicDecoderDesign::allRound (directions, order), AmbisonicDecoderDesign::energyPreserving (directions, order) })
        {
            for (size_t s = 0; s < speakers.size(); ++s)
            {
                size_t mirror = s;
                for (size_t t = 0; t < speakers.size(); ++t)
                    if (std::abs (speakers[t].azimuth + speakers[s].azimuth) < 1.0e-9
                        || (std::abs (std::abs (speakers[s].azimuth) - 180.0) < 1.0e-9 && speakers[t].azimuth == speakers[s].azimuth))
                        if (speakers[t].elevation == speakers[s].elevation)
                            mirror = t;

                for (int channel = 0; channel < SphericalHarmonics::numChannels (order); ++channel)
                {
                    const auto n = (int) std::floor (std::sqrt ((double) channel));
                    const auto sign = channel - n * n - n < 0 ? -1.0 : 1.0;
                    EXPECT_NEAR (decoder.gain ((int) s, channel), sign * decoder.gain ((int) mirror, channel), 1.0e-9)
                        << speakers[s].label << " against " << speakers[mirror].label << ", ACN " << channel << ", order " << order;
                }
            }
        }
    }
}

TEST (AmbisonicDecoderDesign, RefusesWhatItCannotDecodeOnto)
{
    const std::vector<Direction> three { Direction::fromAngles (0, 0), Direction::fromAngles (120, 0), Direction::fromAngles (-120, 0) };
    EXPECT_THROW (AmbisonicDecoderDesign::allRound (three, 1), std::invalid_argument);
    EXPECT_THROW (AmbisonicDecoderDesign::energyPreserving (fullRangeSpeakersOf (SpeakerLayoutID::surround51), 3), std::invalid_argument);
    EXPECT_THROW (AmbisonicDecoderDesign::forOrder (fullRangeSpeakersOf (SpeakerLayoutID::surround222), 4), std::invalid_argument);
}

} // namespace velnor
