-- Loads the session, lets the plug-in take up its stored state, and exports the master bus to
-- FOLDER as 32-bit float WAV, FRAMES frames from the start, faster than real time.
--
--   ardour7-lua export-session.lua SESSION FRAMES FOLDER PRESET-ID

local session, frames, folder, preset = arg[1], tonumber (arg[2]), arg[3], arg[4]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (512)
assert (AudioEngine:start (false) == 0, "the audio engine did not start")
assert (load_session (session, "render"), "could not load the session")

-- The plug-in builds the chain for its restored layout on its message thread while the engine
-- runs. The export re-activates it; doing that before the chain is built crashes the plug-in, so
-- wait as a user would before pressing play.
sleep (4)

local export = Session:simple_export ()
export:set_name ("ardour")
export:set_folder (folder)
export:set_range (0, frames)
assert (export:set_preset (preset), "unknown export preset")
assert (export:check_outputs (), "nothing to export")
assert (export:run_export (), "the export failed")
print ("SESSION EXPORTED")

close_session ()
quit ()
