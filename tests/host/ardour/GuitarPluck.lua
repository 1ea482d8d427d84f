ardour {
	["type"]    = "dsp",
	name        = "OVRA Test Pluck",
	category    = "Instrument",
	license     = "MIT",
	author      = "ZORVIK",
	description = [[A plucked-string guitar riff (Karplus-Strong) on every channel while the transport rolls, for OVRA AMP's check in Ardour]]
}

-- Every output is a function of the transport position alone: a note starts on every quarter second
-- from a noise burst seeded by the note's number, so an export of the same range gives the same
-- samples in any process, after a save and a reload. The track's input is ignored.

local riff = { 82.41, 98.00, 110.00, 123.47, 146.83, 110.00, 98.00, 164.81 } -- E2 G2 A2 B2 D3 A2 G2 E3
local rate, step, line, period, index, sounding, expected

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_init (sample_rate)
	rate = sample_rate
	step = math.floor (sample_rate / 4)
	line = {}
	for i = 1, math.ceil (sample_rate / 40) do line[i] = 0 end
	sounding = false
end

local function pluck (note)
	period = math.floor (rate / riff[note % #riff + 1] + 0.5)
	local seed = 12345 + note * 7919
	for i = 1, period do
		seed = (seed * 1103515245 + 12345) % 2147483648
		line[i] = (seed / 1073741824 - 1) * 0.6
	end
	index = 1
	sounding = true
end

function dsp_run (ins, outs, n_samples)
	local out = outs[1]:array ()
	if not Session:transport_rolling () then
		for s = 1, n_samples do out[s] = 0 end
		expected = nil
	else
		local position = Session:transport_sample ()
		if position ~= expected then sounding = false end -- a locate: wait for the next note
		for s = 1, n_samples do
			local t = position + s - 1
			if t % step == 0 then pluck (t // step) end
			if sounding then
				local next_index = index % period + 1
				local y = line[index]
				line[index] = 0.498 * (y + line[next_index])
				index = next_index
				out[s] = y
			else
				out[s] = 0
			end
		end
		expected = position + n_samples
	end
	for c = 2, #outs do
		local other = outs[c]:array ()
		for s = 1, n_samples do other[s] = out[s] end
	end
end
