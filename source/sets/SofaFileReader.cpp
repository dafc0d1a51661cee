#include "SofaFileReader.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace velnor
{

namespace
{
    struct SofaDeleter
    {
        void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
    };

    using SofaPointer = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

    std::string describeLoadError (int error)
    {
        switch (error)
        {
            case MYSOFA_INVALID_FORMAT:
            case MYSOFA_READ_ERROR:         return "is not a SOFA file, or is damaged or cut short";
            case MYSOFA_UNSUPPORTED_FORMAT: return "is damaged, or stored in a form of HDF5 that cannot be read";
            case MYSOFA_NO_MEMORY:          return "is too large to load";
            default:                        return "is a SOFA file that does not describe a head-related set ("
                                                   "libmysofa error " + std::to_string (error) + ")";
        }
    }

    const char* attribute (MYSOFA_HRTF& hrtf, const char* name)
    {
        const auto* value = mysofa_getAttribute (hrtf.attributes, const_cast<char*> (name));
        return value != nullptr ? value : "";
    }

    bool allFinite (const MYSOFA_ARRAY& array)
    {
        for (unsigned i = 0; i < array.elements; ++i)
            if (! std::isfinite (array.values[i]))
                return false;

        return true;
    }

    /** Refuses, with the reason, anything but a two-ear SimpleFreeFieldHRIR set whose
        dimensions agree and whose values a renderer can use. */
    void checkSet (MYSOFA_HRTF& hrtf, const std::string& name)
    {
        const auto refuse = [&name] (const std::string& reason) { throw std::runtime_error (name + " " + reason); };
        const std::string convention = attribute (hrtf, "SOFAConventions");

        if (convention != "SimpleFreeFieldHRIR")
            refuse ("is a SOFA file of the convention \"" + convention + "\"; a head-related set must be SimpleFreeFieldHRIR");

        if (hrtf.R != 2)
            refuse ("has " + std::to_string (hrtf.R) + " receivers; a head-related set has two ears");

        if (hrtf.E != 1)
            refuse ("has " + std::to_string (hrtf.E) + " emitters; a SimpleFreeFieldHRIR set has one");

        if (hrtf.M < 1 || hrtf.M > SofaFileReader::maximumDirections)
            refuse ("has " + std::to_string (hrtf.M) + " directions; a set may have 1 to "
                    + std::to_string (SofaFileReader::maximumDirections));

        if (hrtf.N < 1)
            refuse ("has responses of no taps");

        const auto measurements = (size_t) hrtf.M;

        if (hrtf.C != 3 || hrtf.DataIR.elements != measurements * 2 * hrtf.N
            || hrtf.SourcePosition.elements != measurements * 3 || hrtf.DataSamplingRate.elements < 1
            || (hrtf.DataDelay.elements != 0 && hrtf.DataDelay.elements != 2 && hrtf.DataDelay.elements != 2 * measurements))
            refuse ("has dimensions that do not agree with each other");

        const auto rate = (double) hrtf.DataSamplingRate.values[0];

        if (! (rate >= SofaFileReader::lowestSampleRate && rate <= SofaFileReader::highestSampleRate))
            refuse ("has a sample rate of " + std::to_string (rate) + " Hz; a set's rate must lie between "
                    + std::to_string ((int) SofaFileReader::lowestSampleRate) + " and "
                    + std::to_string ((int) SofaFileReader::highestSampleRate) + " Hz");

        if ((double) hrtf.N > rate * SofaFileReader::longestResponseSeconds)
            refuse ("has responses of " + std::to_string (hrtf.N) + " taps, longer than a head-related response can be ("
                    + std::to_string (SofaFileReader::longestResponseSeconds) + " s)");

        if (! allFinite (hrtf.DataIR) || ! allFinite (hrtf.SourcePosition) || ! allFinite (hrtf.DataDelay))
            refuse ("holds values that are not numbers");

        for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
            if (hrtf.DataDelay.values[i] < 0.0f || hrtf.DataDelay.values[i] > rate * SofaFileReader::longestResponseSeconds)
                refuse ("has delays that are negative or longer than a response");

        double peak = 0.0;

        for (unsigned i = 0; i < hrtf.DataIR.elements; ++i)
            peak = std::max (peak, (double) std::abs (hrtf.DataIR.values[i]));

        if (peak == 0.0 || peak > 1.0e6)
            refuse (peak == 0.0 ? "holds only silence" : "holds responses of absurd level");

        if ((size_t) hrtf.M * 2 * hrtf.N > SofaFileReader::largestNumberOfSamples)
            refuse ("is too large to load");
    }

    /** The receiver that the set's receiver positions (spherical by now) place on the
        listener's left, where they place one on each side; -1 otherwise. */
    int leftReceiverOf (const MYSOFA_HRTF& hrtf)
    {
        // One position per receiver; positions that change with the measurement are left to
        // the responses' own cues.
        if (hrtf.ReceiverPosition.elements != 6 || ! allFinite (hrtf.ReceiverPosition))
            return -1;

        const auto lateral = [&hrtf] (int receiver)
        {
            const auto* position = hrtf.ReceiverPosition.values + 3 * receiver;
            const auto azimuth = (double) position[0] * 3.14159265358979323846 / 180.0;
            return std::sin (azimuth) * std::cos ((double) position[1] * 3.14159265358979323846 / 180.0) * (double) position[2];
        };

        const auto first = lateral (0), second = lateral (1);

        if (first > 0.0 && second < 0.0)
            return 0;

        if (second > 0.0 && first < 0.0)
            return 1;

        return -1;
    }


    SofaMeasurements measurementsOf (SofaPointer hrtf, int error, const std::string& name)
    {
        if (hrtf == nullptr || error != MYSOFA_OK)
            throw std::runtime_error (name + " " + describeLoadError (error));

        checkSet (*hrtf, name);

        if (const auto problem = mysofa_check (hrtf.get()); problem != MYSOFA_OK)
            throw std::runtime_error (name + " does not follow the SimpleFreeFieldHRIR convention (libmysofa error "
                                      + std::to_string (problem) + ")");

        mysofa_tospherical (hrtf.get());

        SofaMeasurements result;
        result.sampleRate = (double) hrtf->DataSamplingRate.values[0];
        result.numTaps = hrtf->N;
        result.positions.assign (hrtf->SourcePosition.values, hrtf->SourcePosition.values + hrtf->SourcePosition.elements);
        result.taps.assign (hrtf->DataIR.values, hrtf->DataIR.values + hrtf->DataIR.elements);
        result.delays.assign (hrtf->DataDelay.values, hrtf->DataDelay.values + hrtf->DataDelay.elements);

        for (size_t m = 0; m < result.size(); ++m)
            if (! std::isfinite (result.positions[3 * m]) || ! std::isfinite (result.positions[3 * m + 1]))
                throw std::runtime_error (name + " has a source position that is not a direction");

        result.leftReceiver = leftReceiverOf (*hrtf);
        return result;
    }
} // namespace

namespace
{
    struct Vector
    {
        double x = 0.0, y = 0.0, z = 0.0;

        Vector operator+ (const Vector& o) const noexcept { return { x + o.x, y + o.y, z + o.z }; }
        Vector operator- (const Vector& o) const noexcept { return { x - o.x, y - o.y, z - o.z }; }
        Vector operator* (double k) const noexcept { return { x * k, y * k, z * k }; }
        double dot (const Vector& o) const noexcept { return x * o.x + y * o.y + z * o.z; }
        Vector cross (const Vector& o) const noexcept { return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x }; }
        double length() const noexcept { return std::sqrt (dot (*this)); }
    };

    /** The point a position array (cartesian by now) gives for measurement m: one for all
        ([I C]), or one per measurement ([M C]). */
    Vector pointOf (const MYSOFA_ARRAY& array, size_t m, size_t measurements, const Vector& otherwise)
    {
        const auto* v = array.values;

        if (array.elements == 3)
            return { v[0], v[1], v[2] };

        if (array.elements == 3 * measurements)
            return { v[3 * m], v[3 * m + 1], v[3 * m + 2] };

        return otherwise;
    }

    /** An emitter's point: [E C I], or [E C M] where the emitters move. */
    Vector emitterPointOf (const MYSOFA_ARRAY& array, size_t e, size_t emitters, size_t m, size_t measurements)
    {
        const auto* v = array.values;

        if (array.elements == 3 * emitters)
            return { v[3 * e], v[3 * e + 1], v[3 * e + 2] };

        if (array.elements == 3 * emitters * measurements)
        {
            const auto at = [&] (size_t c) { return (double) v[(e * 3 + c) * measurements + m]; };
            return { at (0), at (1), at (2) };
        }

        return {};
    }

    double degrees (double radians) noexcept { return radians * 180.0 / 3.14159265358979323846; }

    /** A file's bytes loaded by libmysofa, or refused with the reason it gives. */
    SofaPointer loadOrRefuse (const void* data, size_t size, const std::string& name)
    {
        int error = 0;
        SofaPointer hrtf (mysofa_load_data (static_cast<const char*> (data), size, &error));

        if (hrtf == nullptr || error != MYSOFA_OK)
            throw std::runtime_error (name + " " + describeLoadError (error));

        return hrtf;
    }
} // namespace

RoomMeasurements SofaFileReader::readRoom (const void* data, size_t size, const std::string& name)
{
    const auto hrtf = loadOrRefuse (data, size, name);
    const auto refuse = [&name] (const std::string& reason) { throw std::runtime_error (name + " " + reason); };
    const std::string convention = attribute (*hrtf, "SOFAConventions");
    const auto emittersLast = convention == "SingleRoomMIMOSRIR";

    if (convention != "MultiSpeakerBRIR" && ! emittersLast)
        refuse ("is a SOFA file of the convention \"" + convention + "\"; a room must be MultiSpeakerBRIR or SingleRoomMIMOSRIR");

    if (hrtf->R != 2)
        refuse ("has " + std::to_string (hrtf->R) + " receivers; a binaural room response has two ears");

    if (hrtf->E < 1 || hrtf->DataIR.elements == 0)
        refuse ("holds no emitters: a room needs a response for each loudspeaker");

    const auto M = (size_t) hrtf->M, E = (size_t) hrtf->E, N = (size_t) hrtf->N;

    if (M < 1 || N < 1 || M > 100000 || E > RoomMeasurements::mostMeasurements
        || hrtf->DataIR.elements != M * 2 * E * N || hrtf->DataSamplingRate.elements < 1)
        refuse ("has dimensions that do not agree with each other");

    const auto rate = (double) hrtf->DataSamplingRate.values[0];

    for (unsigned i = 1; i < hrtf->DataSamplingRate.elements; ++i)
        if (hrtf->DataSamplingRate.values[i] != hrtf->DataSamplingRate.values[0])
            refuse ("holds responses at different sample rates; a room's responses share one");

    if (! (rate >= RoomMeasurements::lowestSampleRate && rate <= RoomMeasurements::highestSampleRate))
        refuse ("has a sample rate of " + std::to_string (rate) + " Hz; a room's rate must lie between "
                + std::to_string ((int) RoomMeasurements::lowestSampleRate) + " and "
                + std::to_string ((int) RoomMeasurements::highestSampleRate) + " Hz");

    if ((double) N > rate * RoomMeasurements::longestSourceSeconds)
        refuse ("has responses of " + std::to_string ((long long) std::llround ((double) N / rate))
                + " s, far longer than a room's response can be");

    if (! allFinite (hrtf->DataIR) || ! allFinite (hrtf->DataDelay))
        refuse ("holds values that are not numbers");

    mysofa_tocartesian (hrtf.get());

    for (const auto* array : { &hrtf->SourcePosition, &hrtf->EmitterPosition, &hrtf->ListenerPosition, &hrtf->ListenerView,
                               &hrtf->ListenerUp, &hrtf->ReceiverPosition })
        if (! allFinite (*array))
            refuse ("holds positions that are not numbers");

    // One emitter moved between measurements: each measurement is a loudspeaker. Otherwise
    // the head faces forward in one measurement, and each emitter is a loudspeaker there.
    const Vector forward { 1.0, 0.0, 0.0 }, upwards { 0.0, 0.0, 1.0 };
    const auto viewOf = [&] (size_t m) { return pointOf (hrtf->ListenerView, m, M, forward); };
    const auto sourceOf = [&] (size_t m) { return pointOf (hrtf->SourcePosition, m, M, {}); };
    auto movingSource = E == 1 && M > 1;

    if (movingSource)
    {
        movingSource = false;

        for (size_t m = 1; m < M; ++m)
            movingSource = movingSource || (sourceOf (m) - sourceOf (0)).length() > 1.0e-6;
    }

    size_t chosen = 0;

    if (! movingSource)
    {
        auto nearest = 1.0e9;

        for (size_t m = 0; m < M; ++m)
        {
            const auto view = viewOf (m);
            const auto off = std::abs (degrees (std::atan2 (view.y, view.x)));

            if (off < nearest - 1.0e-9)
            {
                nearest = off;
                chosen = m;
            }
        }
    }

    // The ears: the receiver the positions put on the left (positive y) is the left one.
    auto leftReceiver = 0;

    if (hrtf->ReceiverPosition.elements == 6 && hrtf->ReceiverPosition.values[1] < 0.0f && hrtf->ReceiverPosition.values[4] > 0.0f)
        leftReceiver = 1;

    RoomMeasurements room;
    room.kind = convention;
    const auto count = movingSource ? M : E;
    const auto delayOf = [&] (size_t m, size_t r, size_t e) -> long
    {
        const auto& delays = hrtf->DataDelay;
        const auto index = delays.elements == 2 ? r : delays.elements == 2 * M ? m * 2 + r
                         : delays.elements == 2 * M * E ? (m * 2 + r) * E + e : (size_t) -1;
        const auto value = index != (size_t) -1 ? (double) delays.values[index] : 0.0;
        return value > 0.0 && value < rate * RoomMeasurements::longestSourceSeconds ? std::lround (value) : 0;
    };

    for (size_t index = 0; index < count; ++index)
    {
        const auto m = movingSource ? index : chosen;
        const auto e = movingSource ? 0 : index;
        const auto position = sourceOf (m) + emitterPointOf (hrtf->EmitterPosition, e, E, m, M)
                            - pointOf (hrtf->ListenerPosition, m, M, {});

        if (position.length() < 1.0e-6)
            refuse ("has " + std::string (movingSource ? "measurements" : "emitters")
                    + " without positions: each loudspeaker needs its own " + (movingSource ? "SourcePosition" : "EmitterPosition"));

        // The head's own axes: its view, its up turned square to the view, and its left.
        auto view = viewOf (m);
        view = view.length() > 1.0e-9 ? view * (1.0 / view.length()) : forward;
        auto up = pointOf (hrtf->ListenerUp, m, M, upwards);
        up = up - view * up.dot (view);
        up = up.length() > 1.0e-9 ? up * (1.0 / up.length()) : upwards;
        const auto left = up.cross (view);

        auto& measurement = room.measurements.emplace_back();
        measurement.name = (movingSource ? "measurement " : "emitter ") + std::to_string (index + 1);
        // To a ten-thousandth of a degree: what a file stores as spherical comes back as it was,
        // not as the single-precision round trip through cartesian leaves it.
        const auto rounded = [] (double angle) { return std::round (angle * 1.0e4) / 1.0e4 + 0.0; };
        measurement.azimuth = rounded (degrees (std::atan2 (position.dot (left), position.dot (view))));
        measurement.elevation = rounded (degrees (std::atan2 (position.dot (up), std::hypot (position.dot (left), position.dot (view)))));
        measurement.response = StereoResponse (N, rate);

        for (size_t ear = 0; ear < 2; ++ear)
        {
            const auto receiver = ear == 0 ? (size_t) leftReceiver : (size_t) (1 - leftReceiver);
            const auto delay = (size_t) delayOf (m, receiver, e);
            auto& taps = measurement.response.ear ((int) ear);
            taps.assign (N + delay, 0.0);

            for (size_t n = 0; n < N; ++n)
                taps[n + delay] = emittersLast ? hrtf->DataIR.values[((m * 2 + receiver) * N + n) * E + e]
                                               : hrtf->DataIR.values[((m * 2 + receiver) * E + e) * N + n];
        }

        measurement.response.resize (std::max (measurement.response.left.size(), measurement.response.right.size()));
    }

    // Loudspeakers that all lie in one place were never given positions.
    if (room.measurements.size() > 1)
    {
        auto allTogether = true;

        for (const auto& measurement : room.measurements)
            allTogether = allTogether && std::abs (measurement.azimuth - room.measurements[0].azimuth) < 1.0e-6
                          && std::abs (measurement.elevation - room.measurements[0].elevation) < 1.0e-6;

        if (allTogether)
            refuse ("has " + std::to_string (room.measurements.size()) + " loudspeakers without positions of their own: each needs its own "
                    + (movingSource ? "SourcePosition" : "EmitterPosition"));
    }

    return room;
}

SofaMeasurements SofaFileReader::read (const std::filesystem::path& file, const std::string& name)
{
    int error = 0;
    SofaPointer hrtf (mysofa_load (file.string().c_str(), &error));
    return measurementsOf (std::move (hrtf), error, name);
}

SofaMeasurements SofaFileReader::readData (const void* data, size_t size, const std::string& name)
{
    int error = 0;
    SofaPointer hrtf (mysofa_load_data (static_cast<const char*> (data), size, &error));
    return measurementsOf (std::move (hrtf), error, name);
}

HeadphoneMeasurements SofaFileReader::readHeadphones (const void* data, size_t size, const std::string& name)
{
    const auto hrtf = loadOrRefuse (data, size, name);
    const auto refuse = [&name] (const std::string& reason) { throw std::runtime_error (name + " " + reason); };
    const std::string convention = attribute (*hrtf, "SOFAConventions");

    if (convention != "SimpleHeadphoneIR")
        refuse ("is a SOFA file of the convention \"" + convention + "\"; headphone responses must be SimpleHeadphoneIR");

    if (hrtf->R != 2)
        refuse ("has " + std::to_string (hrtf->R) + " receivers; headphone responses have two ears");

    if (hrtf->M < 1 || hrtf->M > 1000 || hrtf->N < 1 || hrtf->DataIR.elements != (size_t) hrtf->M * 2 * hrtf->N
        || hrtf->DataSamplingRate.elements < 1)
        refuse ("has dimensions that do not agree with each other");

    const auto rate = (double) hrtf->DataSamplingRate.values[0];

    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
        refuse ("has a sample rate of " + std::to_string (rate) + " Hz; responses' rate must lie between "
                + std::to_string ((int) lowestSampleRate) + " and " + std::to_string ((int) highestSampleRate) + " Hz");

    if ((double) hrtf->N > rate * longestResponseSeconds)
        refuse ("has responses of " + std::to_string (hrtf->N) + " taps, longer than a headphone's response can be");

    if (! allFinite (hrtf->DataIR))
        refuse ("holds values that are not numbers");

    HeadphoneMeasurements result;
    result.sampleRate = rate;
    result.repositionings.resize (hrtf->M);
    double peak = 0.0;

    for (size_t m = 0; m < hrtf->M; ++m)
    {
        for (size_t ear = 0; ear < 2; ++ear)
        {
            const auto* taps = hrtf->DataIR.values + (m * 2 + ear) * hrtf->N;
            result.repositionings[m][ear].assign (taps, taps + hrtf->N);

            for (size_t n = 0; n < hrtf->N; ++n)
                peak = std::max (peak, (double) std::abs (taps[n]));
        }
    }

    if (peak == 0.0)
        refuse ("holds only silence");

    return result;
}

} // namespace velnor
