#include "bridge/event_scripts.hpp"

#include "bridge/json_values.hpp"

namespace zelvor::bridge {
namespace {

std::string singleQuoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string labelOrNull(const std::optional<std::string>& label) { return label ? singleQuoted(*label) : "null"; }

}  // namespace

std::string listenerScript(std::string_view registry, std::string_view event,
                           const std::optional<std::string>& windowLabel, std::uint32_t id, std::uint64_t handler) {
  const std::string reg = singleQuoted(registry);
  const std::string name = singleQuoted(event);
  return "(function(){"
         "if(window[" +
         reg + "]===undefined)Object.defineProperty(window," + reg +
         ",{value:Object.create(null)});"
         "var r=window[" +
         reg +
         "];"
         "if(r[" +
         name + "]===undefined)Object.defineProperty(r," + name +
         ",{value:[]});"
         "r[" +
         name + "].push({id:" + std::to_string(id) + ",windowLabel:" + labelOrNull(windowLabel) + ",handler:window['_" +
         std::to_string(handler) +
         "']})"
         "})()";
}

std::string removalScript(std::string_view registry, std::string_view event, std::uint32_t id) {
  return "(function(){"
         "var r=window[" +
         singleQuoted(registry) + "];var a=r&&r[" + singleQuoted(event) +
         "];if(!a)return;"
         "for(var i=0;i<a.length;i++)if(a[i].id===" +
         std::to_string(id) +
         "){a.splice(i,1);return}"
         "})()";
}

std::string deliveryScript(std::string_view deliveryFunction, std::string_view event,
                           const std::optional<std::string>& windowLabel, std::string_view payloadArgument) {
  // One expression rather than a function run at once: the engine parses a
  // fresh script for every event, as for every reply (see replyScript).
  const std::string function = "window[" + jsonStringLiteral(deliveryFunction) + "]";
  std::string script = function + "&&" + function + "({event:";
  script += jsonStringLiteral(event);
  script += ",windowLabel:";
  script += windowLabel ? jsonStringLiteral(*windowLabel) : "null";
  script += ",payload:";
  script += payloadArgument;
  script += "})";
  return script;
}

std::string windowsPruningScript(std::string_view label) {
  // A JSON string is the label in double quotes, unchanged for every label
  // the rule allows, and still a sound literal for any other.
  return "(function(){var m=window.__HOST_METADATA__;if(m)m.__windows=m.__windows.filter(function(w){return "
         "w.label!==" +
         jsonStringLiteral(label) + "})})()";
}

}  // namespace zelvor::bridge
