/*
 * Turns a collected ObjectDescription into the message value sent to the platform.
 * DescriptionToMessage writes the counts and flags and has one helper build the entry of each
 * method and another that of each property; both convert their two names to UTF-8 through
 * NamePair. A name that fails to convert throws out of the whole call, so no partial description
 * is returned.
 */
#include "site/object_description.h"

#include "values/utf.h"

namespace site {
namespace {

values::Message NamePair(const std::u16string (&names)[2]) {
  return values::Message::array({values::ToUtf8(names[0]), values::ToUtf8(names[1])});
}

values::Message MethodObject(const MethodInfo& method) {
  values::Message params = values::Message::array();
  for (const ParamInfo& param : method.params) {
    // A parameter at position 0 with a default becomes {"num": 0, "hasDefVal": true}.
    params.push_back({{"num", param.position}, {"hasDefVal", param.hasDefault}});
  }
  return {{"methodName", NamePair(method.names)},
          {"methodNum", method.number},
          {"hasRetVal", method.returnsValue},
          {"nParams", method.paramCount},
          {"params", std::move(params)}};
}

values::Message PropertyObject(const PropertyInfo& property) {
  return {{"propName", NamePair(property.names)},
          {"propNumber", property.number},
          {"redable", property.readable},
          {"writable", property.writable}};
}

}  // namespace

values::Message DescriptionToMessage(const ObjectDescription& description,
                                     std::int64_t describedDepth) {
  values::Message result = values::Message::object();
  result["registerExtension"] = values::ToUtf8(description.extensionName);
  result["AutoFill"] = description.complete;
  // The reported count can exceed the length of the list: with 5 methods reported and one unnamed,
  // this is 5 and "nMethodsActual" is 4.
  result["nMethods"] = description.nMethods;
  result["nMethodsActual"] = description.nMethodsActual;
  // The reference points at the array inside `result`, which the loop fills in place. Assigning an
  // array first makes an object without methods give [] and not null.
  values::Message& methods = result["methods"] = values::Message::array();
  for (const MethodInfo& method : description.methods) methods.push_back(MethodObject(method));
  result["nProps"] = description.nProps;
  result["nPropsActual"] = description.nPropsActual;
  values::Message& properties = result["properties"] = values::Message::array();
  for (const PropertyInfo& property : description.properties) {
    properties.push_back(PropertyObject(property));
  }
  result["buf_dept"] = describedDepth;
  return result;
}

}  // namespace site
