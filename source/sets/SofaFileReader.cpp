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
    int error = 0;
    SofaPointer hrtf (mysofa_load_data (static_cast<const char*> (data), size, &error));

    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error (name + " " + describeLoadError (error));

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
