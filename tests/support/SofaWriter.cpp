#include "SofaWriter.h"

#include <netcdf.h>

#include <cmath>

namespace velnor::test
{

std::vector<SofaContents::Direction> SofaContents::sphere (double step)
{
    std::vector<Direction> result { { 0.0, -90.0 }, { 0.0, 90.0 } };

    for (auto elevation = -90.0 + step; elevation < 90.0 - 1.0e-9; elevation += step)
        for (auto azimuth = 0.0; azimuth < 360.0 - 1.0e-9; azimuth += step)
            result.push_back ({ azimuth, elevation });

    return result;
}

namespace
{
    struct NetCdfFile
    {
        int id = -1;
        bool ok = true;

        void check (int status) { ok = ok && status == NC_NOERR; }

        void text (int variable, const char* name, const std::string& value)
        {
            check (nc_put_att_text (id, variable, name, value.size(), value.c_str()));
        }

        int dimension (const char* name, size_t length)
        {
            int dim = -1;
            check (nc_def_dim (id, name, length, &dim));
            return dim;
        }

        void spherical (int variable)
        {
            text (variable, "Type", "spherical");
            text (variable, "Units", "degree, degree, metre");
        }

        void cartesian (int variable)
        {
            text (variable, "Type", "cartesian");
            text (variable, "Units", "metre");
        }

        int variable (const char* name, std::vector<int> dims)
        {
            int var = -1;
            check (nc_def_var (id, name, NC_DOUBLE, (int) dims.size(), dims.data(), &var));
            return var;
        }
    };
} // namespace

bool writeRoomSofa (const std::string& path, const RoomSofaContents& contents)
{
    NetCdfFile file;
    file.check (nc_create (path.c_str(), NC_CLOBBER | NC_NETCDF4, &file.id));

    if (! file.ok)
        return false;

    const std::pair<const char*, std::string> attributes[] = {
        { "Conventions", "SOFA" }, { "Version", "1.0" }, { "SOFAConventions", contents.convention },
        { "SOFAConventionsVersion", "0.3" }, { "APIName", "test" }, { "APIVersion", "1.0" },
        { "AuthorContact", "test" }, { "Organization", "test" }, { "License", "test" },
        { "DataType", "FIRE" }, { "RoomType", "reverberant" }, { "Title", "synthetic room" },
        { "DateCreated", "2026-01-01 00:00:00" }, { "DateModified", "2026-01-01 00:00:00" },
    };

    for (const auto& [name, value] : attributes)
        file.text (NC_GLOBAL, name, value);

    const auto numMeasurements = contents.viewAzimuths.size();
    const auto numEmitters = contents.emitters.size();
    const auto emittersLast = contents.convention == "SingleRoomMIMOSRIR";

    const auto I = file.dimension ("I", 1);
    const auto C = file.dimension ("C", 3);
    const auto R = file.dimension ("R", (size_t) contents.receivers);
    const auto E = file.dimension ("E", numEmitters);
    const auto N = file.dimension ("N", (size_t) contents.taps);
    const auto M = file.dimension ("M", numMeasurements);

    const auto listenerPosition = file.variable ("ListenerPosition", { I, C });
    const auto listenerUp = file.variable ("ListenerUp", { I, C });
    const auto listenerView = file.variable ("ListenerView", { M, C });
    const auto receiverPosition = file.variable ("ReceiverPosition", { R, C, I });
    const auto sourcePosition = file.variable ("SourcePosition", { I, C });
    const auto emitterPosition = file.variable ("EmitterPosition", { E, C, I });
    const auto samplingRate = file.variable ("Data.SamplingRate", { contents.measurementRates.empty() ? I : M });
    const auto delay = file.variable ("Data.Delay", { I, R });
    const auto impulses = file.variable ("Data.IR", emittersLast ? std::vector<int> { M, R, N, E } : std::vector<int> { M, R, E, N });

    for (const auto variable : { listenerPosition, listenerUp, receiverPosition, sourcePosition })
        file.cartesian (variable);

    file.spherical (listenerView);
    file.spherical (emitterPosition);
    file.text (samplingRate, "Units", "hertz");
    file.check (nc_enddef (file.id));

    const double origin[3] = { 0.0, 0.0, 0.0 }, up[3] = { 0.0, 0.0, 1.0 };
    file.check (nc_put_var_double (file.id, listenerPosition, origin));
    file.check (nc_put_var_double (file.id, listenerUp, up));
    file.check (nc_put_var_double (file.id, sourcePosition, origin));

    std::vector<double> views;
    for (const auto azimuth : contents.viewAzimuths)
        views.insert (views.end(), { azimuth, 0.0, 1.0 });
    file.check (nc_put_var_double (file.id, listenerView, views.data()));

    std::vector<double> ears;
    for (int r = 0; r < contents.receivers; ++r)
        ears.insert (ears.end(), { 0.0, r == 0 ? 0.09 : -0.09, 0.0 });
    file.check (nc_put_var_double (file.id, receiverPosition, ears.data()));

    std::vector<double> positions;
    for (const auto& emitter : contents.emitters)
        positions.insert (positions.end(), { emitter.azimuth, emitter.elevation, contents.withPositions ? 2.0 : 0.0 });
    if (! positions.empty())
        file.check (nc_put_var_double (file.id, emitterPosition, positions.data()));

    const auto rates = contents.measurementRates.empty() ? std::vector<double> { contents.sampleRate } : contents.measurementRates;
    file.check (nc_put_var_double (file.id, samplingRate, rates.data()));
    const std::vector<double> zeros ((size_t) contents.receivers, 0.0);
    file.check (nc_put_var_double (file.id, delay, zeros.data()));

    // [M][R][E][N], or [M][R][N][E] with the emitters last.
    const auto numTaps = (size_t) contents.taps;
    std::vector<double> data (numMeasurements * (size_t) contents.receivers * numEmitters * numTaps, 0.0);
    std::vector<float> taps (numTaps);

    for (size_t m = 0; m < numMeasurements; ++m)
        for (size_t r = 0; r < (size_t) contents.receivers; ++r)
            for (size_t e = 0; e < numEmitters; ++e)
            {
                std::fill (taps.begin(), taps.end(), 0.0f);

                if (contents.response)
                    contents.response (e, m, (int) (r % 2), taps.data(), contents.taps);

                for (size_t n = 0; n < numTaps; ++n)
                    data[emittersLast ? ((m * (size_t) contents.receivers + r) * numTaps + n) * numEmitters + e
                                      : ((m * (size_t) contents.receivers + r) * numEmitters + e) * numTaps + n] = taps[n];
            }

    if (! data.empty())
        file.check (nc_put_var_double (file.id, impulses, data.data()));

    file.check (nc_close (file.id));
    return file.ok;
}

bool writeSofa (const std::string& path, const SofaContents& contents)
{
    NetCdfFile file;
    file.check (nc_create (path.c_str(), NC_CLOBBER | NC_NETCDF4, &file.id));

    if (! file.ok)
        return false;

    const auto numMeasurements = contents.directions.size();
    const auto receivers = (size_t) contents.receivers;

    const std::pair<const char*, std::string> attributes[] = {
        { "Conventions", "SOFA" }, { "Version", "2.1" }, { "SOFAConventions", contents.convention },
        { "SOFAConventionsVersion", "1.0" }, { "APIName", "test" }, { "APIVersion", "1.0" },
        { "AuthorContact", "test" }, { "Organization", "test" }, { "License", "test" },
        { "DataType", "FIR" }, { "RoomType", "free field" }, { "Title", "synthetic set" },
        { "DateCreated", "2026-01-01 00:00:00" }, { "DateModified", "2026-01-01 00:00:00" },
    };

    for (const auto& [name, value] : attributes)
        file.text (NC_GLOBAL, name, value);

    const auto I = file.dimension ("I", 1);
    const auto C = file.dimension ("C", 3);
    const auto R = file.dimension ("R", receivers);
    const auto E = file.dimension ("E", 1);
    const auto N = file.dimension ("N", (size_t) contents.taps);
    const auto M = file.dimension ("M", numMeasurements);

    const auto listenerPosition = file.variable ("ListenerPosition", { I, C });
    const auto listenerUp = file.variable ("ListenerUp", { I, C });
    const auto listenerView = file.variable ("ListenerView", { I, C });
    const auto receiverPosition = file.variable ("ReceiverPosition", { R, C, I });
    const auto sourcePosition = file.variable ("SourcePosition", { contents.onePositionForAll ? I : M, C });
    const auto emitterPosition = file.variable ("EmitterPosition", { E, C, I });
    const auto samplingRate = file.variable ("Data.SamplingRate", { I });
    const auto delay = file.variable ("Data.Delay", { I, R });
    const auto impulses = file.variable ("Data.IR", { M, R, N });

    for (const auto variable : { listenerPosition, receiverPosition, emitterPosition })
    {
        file.text (variable, "Type", "cartesian");
        file.text (variable, "Units", "metre");
    }

    file.text (listenerView, "Type", "cartesian");
    file.text (listenerView, "Units", "metre");
    file.text (sourcePosition, "Type", "spherical");
    file.text (sourcePosition, "Units", "degree, degree, metre");
    file.text (samplingRate, "Units", "hertz");
    file.check (nc_enddef (file.id));

    const double origin[3] = { 0.0, 0.0, 0.0 }, up[3] = { 0.0, 0.0, 1.0 }, view[3] = { 1.0, 0.0, 0.0 };
    file.check (nc_put_var_double (file.id, listenerPosition, origin));
    file.check (nc_put_var_double (file.id, listenerUp, up));
    file.check (nc_put_var_double (file.id, listenerView, view));
    file.check (nc_put_var_double (file.id, emitterPosition, origin));

    using Receivers = SofaContents::Receivers;
    const auto order = contents.receiverOrder;
    const auto rightFirst = order == Receivers::onTheAxisRightFirst;
    const auto onTheAxis = order != Receivers::leftFirst;

    std::vector<double> ears;
    for (size_t r = 0; r < receivers; ++r)
        ears.insert (ears.end(), { 0.0, onTheAxis ? 0.0 : (r == 0 ? 0.09 : -0.09), 0.0 });
    file.check (nc_put_var_double (file.id, receiverPosition, ears.data()));

    std::vector<double> positions;
    for (const auto& direction : contents.directions)
        positions.insert (positions.end(), { direction.azimuth, direction.elevation, 1.2 });
    positions.resize (contents.onePositionForAll ? 3 : positions.size());
    file.check (nc_put_var_double (file.id, sourcePosition, positions.data()));

    file.check (nc_put_var_double (file.id, samplingRate, &contents.sampleRate));
    const std::vector<double> zeros (receivers, 0.0);
    file.check (nc_put_var_double (file.id, delay, zeros.data()));

    std::vector<double> data;
    std::vector<float> taps ((size_t) contents.taps);

    for (const auto& direction : contents.directions)
    {
        for (int ear = 0; ear < contents.receivers; ++ear)
        {
            std::fill (taps.begin(), taps.end(), 0.0f);

            if (contents.response)
                contents.response (direction, rightFirst ? 1 - ear % 2 : ear % 2, taps.data(), contents.taps);

            data.insert (data.end(), taps.begin(), taps.end());
        }
    }

    if (! data.empty())
        file.check (nc_put_var_double (file.id, impulses, data.data()));

    file.check (nc_close (file.id));
    return file.ok;
}

} // namespace velnor::test
