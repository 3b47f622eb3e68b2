-- ardour7-lua ardour-plugins.lua SESSION_DIR URI_PREFIX: a session on the
-- dummy backend, one track per plug-in whose URI starts with URI_PREFIX, the
-- plug-in inserted on it. Prints what Ardour shows of each, one line a fact,
-- for host-tools.sh to compare with the bundle:
--   plugin|URI|maker|category|audio ins|audio outs
--   param|URI|port index|label|lower|upper|default
--   preset|URI|label|loaded|index=value,...   (every control after the load)
--   bypass|URI|ok                             (Ardour's own bypass: off, then on)
-- and "done|COUNT" at the end. Any Lua error ends the run with a non-zero status.
local session_dir, prefix = arg[1], arg[2]
assert(session_dir and prefix, "usage: ardour-plugins.lua SESSION_DIR URI_PREFIX")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
assert(AudioEngine:start(false) == 0, "the dummy backend did not start")
local session = create_session(session_dir, "plugins", 48000)
assert(session, "no session")

local function number(x) return string.format("%f", x) end

local count = 0
for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.unique_id:sub(1, #prefix) == prefix then
    local uri = info.unique_id
    local ins, outs = info.n_inputs:n_audio(), info.n_outputs:n_audio()
    print(table.concat({"plugin", uri, info.creator, info.category, ins, outs}, "|"))
    local tracks = session:new_audio_track(ins, outs, nil, 1, "t" .. count,
                                           ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                                           true, false)
    assert(tracks:size() == 1, "no track for " .. uri)
    local route = tracks:front()
    local processor = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
    assert(not processor:isnil(), "Ardour could not instantiate " .. uri)
    assert(route:add_processor_by_index(processor, 0, nil, true) == 0, "could not insert " .. uri)
    local insert = processor:to_insert()
    local plugin = insert:plugin(0)

    local controls = {}
    for j = 0, plugin:parameter_count() - 1 do
      if plugin:parameter_is_control(j) and plugin:parameter_is_input(j) then
        local _, t = plugin:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
        local pd = t[2]
        print(table.concat({"param", uri, j, plugin:parameter_label(j), number(pd.lower), number(pd.upper),
                            number(pd.normal)}, "|"))
        controls[#controls + 1] = j
      end
    end

    for preset in info:get_presets(false):iter() do
      local loaded = plugin:load_preset(preset)
      local values = {}
      for k, j in ipairs(controls) do
        -- LuaAPI counts the controls from 0, in port order.
        local value, refs = ARDOUR.LuaAPI.get_plugin_insert_param(insert, k - 1, false)
        assert(refs[3], "no control " .. (k - 1) .. " on " .. uri)
        values[#values + 1] = j .. "=" .. number(value)
      end
      print(table.concat({"preset", uri, preset.label, tostring(loaded), table.concat(values, ",")}, "|"))
    end

    processor:deactivate()
    local off = not processor:active()
    processor:activate()
    print(table.concat({"bypass", uri, tostring(off and processor:active())}, "|"))
    count = count + 1
  end
end
print("done|" .. count)
close_session()
AudioEngine:stop(false)
