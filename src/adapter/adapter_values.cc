// The operations that carry values across the component boundary.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "adapter/adapter_native.h"
#include "adapter/variant_records.h"
#include "values/lib_exception.h"
#include "values/message.h"
#include "values/variant_convert.h"

namespace adapter {
namespace {

// Converts the supplied parameters into `records` and answers how many were supplied.
std::size_t FillParameters(const values::Message& params, VariantRecords& records) {
  if (params.is_array()) {
    const std::size_t filled = std::min(params.size(), records.Size());
    for (std::size_t i = 0; i < filled; ++i) records.Fill(i, params[i]);
    return params.size();
  }
  // Null, or a value without content, stands for "no parameters".
  if (params.is_null() || values::IsEmptyValue(params) || records.Size() == 0) return 0;
  records.Fill(0, params);
  return 1;
}

}  // namespace

bool AdapterNative::QueryParamDefault(int method, int parameter, values::Message& value) {
  if (!IsBound()) return false;
  VariantRecords record(1);
  IntoComponent([&] { return Members()->QueryParamDefault(method, parameter, record.Data()); });
  values::VariantToMessageValue(record[0], value);
  return record[0].type != component::kTypeEmpty;
}

bool AdapterNative::ReadProperty(int number, values::Message& value) {
  if (!IsBound() || number == -1) return false;
  if (!IntoComponent([&] { return Members()->CanReadProperty(number); })) return false;
  VariantRecords record(1);
  if (!IntoComponent([&] { return Members()->ReadProperty(number, record.Data()); })) {
    return false;
  }
  values::VariantToMessageValue(record[0], value);
  return true;
}

bool AdapterNative::WriteProperty(int number, const values::Message& value) {
  VariantRecords record(1);
  record.Fill(0, value);
  if (!IsBound() || number == -1) return false;
  if (!IntoComponent([&] { return Members()->CanWriteProperty(number); })) return false;
  return IntoComponent([&] { return Members()->WriteProperty(number, record.Data()); });
}

namespace {

// The general path's ends: parameters from a message value, converted back into it.
class MessageCallRecords final : public CallRecords {
 public:
  MessageCallRecords(values::Message& params, values::Message& result)
      : params(params), result(result) {}

  std::size_t Fill(VariantRecords& records) override { return FillParameters(params, records); }

  void Returned(const component::Variant* records, std::size_t count,
                const component::Variant* returned, bool) override {
    if (returned != nullptr) values::VariantToMessageValue(*returned, result);
    if (count >= 1) {
      values::Message updated = values::Message::array();
      values::VariantsToMessageArray(records, count, updated);
      params = std::move(updated);
    }
  }

 private:
  values::Message& params;
  values::Message& result;
};

}  // namespace

bool AdapterNative::CallMethod(int method, bool returnsValue, values::Message& params,
                               values::Message& result) {
  MessageCallRecords ends(params, result);
  return CallMethodWith(method, returnsValue, ends);
}

bool AdapterNative::CallMethodWith(int method, bool returnsValue, CallRecords& ends) {
  if (method == -1) throw values::lib_exception("Method not found");
  if (!IsBound()) return false;
  const int count = static_cast<int>(IntoComponent([&] { return Members()->CountParams(method); }));
  if (count < 0) throw values::lib_exception("Invalid parameter count");

  VariantRecords records(static_cast<std::size_t>(count));
  const std::size_t supplied = ends.Fill(records);
  for (std::size_t i = supplied; i < records.Size(); ++i) {
    const long position = static_cast<long>(i);
    IntoComponent([&] { return Members()->QueryParamDefault(method, position, &records[i]); });
  }

  bool ok = false;
  if (returnsValue) {
    VariantRecords returned(1);
    ok = IntoComponent(
        [&] { return Members()->InvokeFunction(method, returned.Data(), records.Data(), count); });
    ends.Returned(records.Data(), records.Size(), returned.Data(), ok);
  } else {
    ok = IntoComponent([&] { return Members()->InvokeProcedure(method, records.Data(), count); });
    ends.Returned(records.Data(), records.Size(), nullptr, ok);
  }
  return ok;
}

}  // namespace adapter
