-- Creates an empty session at 48 kHz with one audio track "speakers" of CHANNELS inputs, the
-- Tarnwell plug-in on it, as a VST 3 plug-in or as the LV2 plug-in of URI, its two ears on the
-- master bus, and saves it. The check then adds the speaker file, the session range and the
-- plug-in's state to the session.
--
--   ardour7-lua create-session.lua FOLDER CHANNELS [URI]

local folder, channels, lv2Uri = arg[1], tonumber (arg[2]), arg[3]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")
assert (create_session (folder, "render", 48000), "could not create the session")

local tracks = Session:new_audio_track (channels, 2, nil, 1, "speakers", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false, false)
local track = tracks:front ()
assert (track:n_inputs ():n_audio () == channels, "the track has the wrong number of inputs")

local plugin
if lv2Uri then
    plugin = ARDOUR.LuaAPI.new_plugin (Session, lv2Uri, ARDOUR.PluginType.LV2, "")
else
    plugin = ARDOUR.LuaAPI.new_plugin (Session, "Tarnwell", ARDOUR.PluginType.VST3, "")
end
assert (not plugin:isnil (), "Tarnwell not found")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert Tarnwell")

-- This host gives the track as many outputs as inputs whatever it is asked for, behind a panner
-- that would fold the two ears into one. The ears leave the track unpanned on its first two
-- outputs; the others, which repeat the right ear, go nowhere. Set up here rather than before
-- the export: rerouting a loaded session re-activates the plug-in.
track:panner_shell ():set_bypassed (true)
for channel = 2, track:n_outputs ():n_audio () - 1 do
    track:output ():audio (channel):disconnect_all ()
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION CREATED")
quit ()
