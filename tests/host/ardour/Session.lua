-- One headless Ardour session for OVRA AMP's check, run by ardour7-lua on the Dummy backend:
--
--   ardour7-lua Session.lua create FOLDER LAYOUT DRY_FOLDER EXPORT_FOLDER [NAME=VALUE]...
--     makes a session in FOLDER with one track "Guitar" of the LAYOUT ("mono-strict",
--     "mono-to-stereo" or "stereo") playing the test pluck, exports 3 s of it into DRY_FOLDER,
--     puts OVRA AMP after the pluck, sets the named parameters (normalised values), exports the
--     same 3 s into EXPORT_FOLDER and saves;
--   ardour7-lua Session.lua reload FOLDER EXPORT_FOLDER
--     opens that session in a fresh process and exports the same range again.
--
-- What the test reads is printed on lines starting with "ovra<TAB>": the plug-in's channels as
-- Ardour configured them, every parameter's value, and "done" once the session is closed.

local session_name = "ovra-check"
local rate = 48000
local seconds = 3
local export_preset = "3f0c6a52-8e1d-4c8b-9a57-0d5e7b2c4f61" -- FloatWav.preset

local layouts = {
	-- What Ardour's Add Track dialog makes for a guitar: one input, strict I/O.
	["mono-strict"]    = { inputs = 1, strict = true },
	-- A mono track whose plug-ins may widen it to stereo.
	["mono-to-stereo"] = { inputs = 1, strict = false },
	["stereo"]         = { inputs = 2, strict = true },
}

local function say (...)
	print ("ovra\t" .. table.concat ({ ... }, "\t"))
end

local function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no Dummy backend")
	backend:set_device_name ("Silence")
	assert (AudioEngine:start (false) == 0, "the audio engine did not start")
end

local function find_amp (track)
	for i = 0, 16 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () == "OVRA AMP" then return proc end
	end
	error ("OVRA AMP is not on the track")
end

-- The plug-in's input parameters by label, with the index Ardour's parameter functions take.
local function parameters (amp)
	local plugin = amp:to_insert ():plugin (0)
	local list, n = {}, 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) then
			list[#list + 1] = { label = plugin:parameter_label (i), index = n }
			n = n + 1
		end
	end
	return list
end

local function report (amp)
	local insert = amp:to_insert ()
	say ("io", insert:input_streams ():n_audio (), insert:output_streams ():n_audio ())
	for _, p in ipairs (parameters (amp)) do
		say ("param", p.label, string.format ("%.9g", ARDOUR.LuaAPI.get_processor_param (amp, p.index, true)))
	end
end

-- Ardour connects a new track to the master bus on a thread of its own; the export reads the master
-- bus, so the connection is made here, before anything is exported or saved.
local function connect_to_master (track)
	local master = Session:master_out ():input ()
	for c = 0, track:output ():n_ports ():n_audio () - 1 do
		local port = track:output ():audio (c)
		port:disconnect_all ()
		assert (port:connect (master:audio (c):name ()) == 0, "cannot connect to the master bus")
	end
end

local function export (folder)
	local job = Session:simple_export ()
	assert (job:set_preset (export_preset), "no export preset " .. export_preset)
	job:set_folder (folder)
	job:set_range (0, seconds * rate)
	assert (job:check_outputs (), "the master bus has no outputs to export")
	assert (job:run_export (), "the export failed")
end

local mode = arg[1]
start_engine ()

if mode == "create" then
	local folder, layout_name, dry_folder, export_folder = arg[2], arg[3], arg[4], arg[5]
	local layout = assert (layouts[layout_name], "unknown layout " .. tostring (layout_name))
	assert (create_session (folder, session_name, rate), "cannot create a session in " .. folder)

	local tracks = Session:new_audio_track (layout.inputs, 2, nil, 1, "Guitar",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no track")
	local track = tracks:front ()
	track:set_strict_io (layout.strict)

	local pluck = ARDOUR.LuaAPI.new_luaproc (Session, "OVRA Test Pluck")
	assert (not pluck:isnil (), "the test pluck script is not installed")
	assert (track:add_processor_by_index (pluck, 0, nil, true) == 0)
	connect_to_master (track)
	export (dry_folder)

	local amp = ARDOUR.LuaAPI.new_plugin (Session, "OVRA AMP", ARDOUR.PluginType.VST3, "")
	assert (not amp:isnil (), "Ardour does not know OVRA AMP")
	assert (track:add_processor_by_index (amp, 1, nil, true) == 0, "Ardour refused OVRA AMP on the track")

	for i = 6, #arg do
		local label, value = string.match (arg[i], "^(.-)=(.*)$")
		local found = false
		for _, p in ipairs (parameters (amp)) do
			if p.label == label then
				assert (ARDOUR.LuaAPI.set_processor_param (amp, p.index, assert (tonumber (value))))
				found = true
			end
		end
		assert (found, "no parameter " .. tostring (label))
	end

	-- Some cycles of the running engine bring the new values to the plug-in and let its ramps and
	-- the channel's crossfade settle, as they are settled when the saved session is opened.
	assert (ARDOUR.LuaAPI.wait_for_process_callback (50, 20000), "the engine stopped")

	report (amp)
	export (export_folder)
	assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
	close_session ()
elseif mode == "reload" then
	local folder, export_folder = arg[2], arg[3]
	assert (load_session (folder, session_name), "cannot load the session in " .. folder)
	local track = Session:route_by_name ("Guitar")
	assert (not track:isnil (), "the track is gone")
	report (find_amp (track))
	export (export_folder)
	close_session ()
else
	error ("usage: Session.lua create FOLDER LAYOUT DRY_FOLDER EXPORT_FOLDER [NAME=VALUE]... | reload FOLDER EXPORT_FOLDER")
end

say ("done")
