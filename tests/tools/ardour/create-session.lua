-- Creates an empty session at 48 kHz with one audio track "speakers" of 24 inputs and 24 outputs
-- and the Tarnwell VST 3 plug-in on it, and saves it. The test then adds the speaker file and the
-- plug-in's state to the session file.
--
--   ardour7-lua create-session.lua FOLDER

local folder = arg[1]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")
assert (create_session (folder, "render", 48000), "could not create the session")

-- 24 channels, the plug-in's own input bus: on narrower tracks this host rearranges the bus and
-- the plug-in renders silence.
local tracks = Session:new_audio_track (24, 24, nil, 1, "speakers", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false, false)
local track = tracks:front ()

local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Tarnwell", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Tarnwell not found")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "could not insert Tarnwell")

-- The two ears leave the track on its first two outputs, unpanned; the other 22 carry nothing.
-- Set up here rather than before the export: rerouting a loaded session re-activates the plug-in.
track:panner_shell ():set_bypassed (true)
for channel = 2, track:n_outputs ():n_audio () - 1 do
    track:output ():audio (channel):disconnect_all ()
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("SESSION CREATED")
quit ()
