-- Prints the value Ardour shows for each of the plug-in's parameters (its automation controls,
-- as in the automation lanes) after the plug-in is added to a track, after three of them are
-- changed through Ardour (FX Mix 45, Output -6, Filter Power off), and after the session is
-- saved and loaded again; the reloaded session is saved once more, so the plug-in's own state
-- in it (<session>/plugins/) shows what the plug-in holds. Headless: the dummy audio backend.
-- usage: LV2_PATH=<folder holding the .lv2 bundle> HOME=<scratch folder> \
--        ardour7-lua tools/lv2/ardour_parameters.lua <new scratch session folder>
-- (scripts/install-deps.sh hosts brings Ardour.)
local folder = arg and arg[1] or "/tmp/tessivane-ardour-session"
local changes = { ["FX Mix"] = 45, ["Output"] = -6, ["Filter Power"] = 0 }

function controls(visit)
  for r in Session:get_routes():iter() do
    local proc = r:nth_plugin(0)
    if not proc:isnil() then
      local a = proc:to_automatable()
      for p in a:all_automatable_params():iter() do
        local c = a:automation_control(p, false)
        if not c:isnil() and c:name() ~= "hidden" then
          visit(c)
        end
      end
    end
  end
end

function show(phase)
  controls(function(c) print(string.format("%s\t%s\t%g", phase, c:name(), c:get_value())) end)
end

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
assert(create_session(folder, "tessivane", 48000), "no session")
local track = Session:new_audio_track(2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvel:tessivane", ARDOUR.PluginType.LV2, "")
assert(not proc:isnil(), "the plug-in is not found (LV2_PATH)")
track:add_processor_by_index(proc, 0, nil, true)
ARDOUR.LuaAPI.usleep(1000000) -- the engine runs the plug-in meanwhile
show("added")
controls(function(c)
  if changes[c:name()] ~= nil then c:set_value(changes[c:name()], PBD.GroupControlDisposition.NoGroup) end
end)
ARDOUR.LuaAPI.usleep(1000000)
show("changed")
Session:save_state("", false, false, false, false, false)
close_session()
assert(load_session(folder, "tessivane"), "the session does not load")
ARDOUR.LuaAPI.usleep(1000000)
show("reloaded")
Session:save_state("", false, false, false, false, false)
close_session()
