// The operations that carry values across the component boundary.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "adapter/adapter_native.h"
#include "adapter/variant_records.h"
#include "transport/capture.h"
#include "values/lib_exception.h"
#include "values/message.h"
#include "values/variant_convert.h"

namespace adapter {
namespace {

// Converts the supplied parameters into the first `count` of `records` and answers how many
// were supplied.
std::size_t FillParameters(const values::Message& params, VariantRecords& records,
                           std::size_t count) {
  if (params.is_array()) {
    // Supplied values beyond the method's own parameters are dropped: four values for three
    // parameters fill three records.
    const std::size_t filled = std::min(params.size(), count);
    for (std::size_t i = 0; i < filled; ++i) records.Fill(i, params[i]);
    // Answers the full supplied number, not the filled one: 4 for three parameters, so the loop
    // over the defaults in CallMethodWith starts past its end and asks for nothing.
    return params.size();
  }
  // Null, or a value without content, stands for "no parameters".
  if (params.is_null() || values::IsEmptyValue(params) || count == 0) return 0;
  // A value that is no array stands for the first parameter: 1 given to a method of three fills
  // record 0 and leaves records 1 and 2 to the defaults.
  records.Fill(0, params);
  return 1;
}

}  // namespace

void AdapterNative::CheckReturnedStrictly(VariantRecords& records,
                                          const std::function<std::string(std::size_t)>& name) {
  const std::string fault = records.CheckBuffers(*strictBlocks, name);
  if (fault.empty()) return;
  ReportFault(fault);
  throw values::lib_exception(fault);
}

std::string AdapterNative::PropertyValueName(int number) {
  return "the value of property " + MemberName(false, number);
}

bool AdapterNative::QueryParamDefault(int method, int parameter, values::Message& value) {
  if (!IsBound()) return false;
  VariantRecords record(1, strictBlocks.get());
  IntoComponent([&] { return Members()->QueryParamDefault(method, parameter, record.Data()); });
  CheckReturned(record, [&](std::size_t) {
    return "the default of parameter " + std::to_string(parameter + 1) + " of " +
           MemberName(true, method);
  });
  values::VariantToMessageValue(record[0], value);
  return record[0].type != component::kTypeEmpty;
}

bool AdapterNative::ReadProperty(int number, values::Message& value) {
  if (!IsBound() || number == -1) return false;
  if (!IntoComponent([&] { return Members()->CanReadProperty(number); })) return false;
  VariantRecords record(1, strictBlocks.get());
  const bool read = IntoComponent([&] { return Members()->ReadProperty(number, record.Data()); });
  CheckReturned(record, [&](std::size_t) { return PropertyValueName(number); });
  if (!read) return false;
  values::VariantToMessageValue(record[0], value);
  return true;
}

bool AdapterNative::WriteProperty(int number, const values::Message& value) {
  VariantRecords record(1, strictBlocks.get());
  record.Fill(0, value);
  if (!IsBound() || number == -1) return false;
  if (!IntoComponent([&] { return Members()->CanWriteProperty(number); })) return false;
  const bool written =
      IntoComponent([&] { return Members()->WriteProperty(number, record.Data()); });
  CheckReturned(record, [&](std::size_t) { return PropertyValueName(number); });
  return written;
}

namespace {

// The general path's ends: parameters from a message value, converted back into `updated`, and
// the result into `result`, whatever the reply carries (the caller applies the outcome).
class MessageCallRecords final : public CallRecords {
 public:
  MessageCallRecords(const values::Message& params, values::Message& updated,
                     values::Message& result)
      : params(params), updated(updated), result(result) {}

  std::size_t Fill(VariantRecords& records, std::size_t count) override {
    return FillParameters(params, records, count);
  }

  void ReadResult(const component::Variant& returned, bool) override {
    values::VariantToMessageValue(returned, result);
  }

  void ReadParameters(const component::Variant* records, std::size_t count, bool) override {
    // Converted aside first: `updated` may be `params`, which a failed conversion leaves alone.
    values::Message converted = values::Message::array();
    values::VariantsToMessageArray(records, count, converted);
    updated = std::move(converted);
  }

  void Returned(const values::call_reply::Outcome&) override {}

 private:
  const values::Message& params;
  values::Message& updated;
  values::Message& result;
};

}  // namespace

values::call_reply::Outcome AdapterNative::CallMethod(int method, bool returnsValue,
                                                      const values::Message& params,
                                                      values::Message& updated,
                                                      values::Message& result) {
  MessageCallRecords ends(params, updated, result);
  return CallMethodWith(method, returnsValue, ends);
}

values::call_reply::Outcome AdapterNative::CallMethodWith(int method, bool returnsValue,
                                                          CallRecords& ends) {
  if (method == -1) throw values::lib_exception("Method not found");
  if (!IsBound()) {
    ends.Returned(values::call_reply::kNotReached);
    return values::call_reply::kNotReached;
  }
  const long reported = IntoComponent([&] { return Members()->CountParams(method); });
  if (reported < 0) throw values::lib_exception("Invalid parameter count");
  if (reported > component::kMaxParamCount) {
    throw values::lib_exception("The method has " + std::to_string(reported) +
                                " parameters, more than the most of " +
                                std::to_string(component::kMaxParamCount));
  }
  const auto count = static_cast<std::size_t>(reported);
  if (strictBlocks) return CallStrictly(method, returnsValue, count, ends);
  VariantRecords records(count + 1);
  return CallWithRecords(records, method, returnsValue, count, ends);
}

values::call_reply::Outcome AdapterNative::CallStrictly(int method, bool returnsValue,
                                                        std::size_t count, CallRecords& ends) {
  // The parameter records end at a guard page (in the adapter's kept mapping), and a fault in it
  // is told as a read beyond the declared parameters.
  VariantRecords records(count + 1, strictBlocks.get(),
                         VariantRecords::GuardParameters{count, &strictArea});
  const std::string beyond = MemberName(true, method) + " read beyond its " +
                             std::to_string(count) + " declared parameter" +
                             (count == 1 ? "" : "s");
  const transport::capture::GuardedCall guardedCall(records.Guard(), records.GuardSize(), beyond);
  return CallWithRecords(records, method, returnsValue, count, ends);
}

values::call_reply::Outcome AdapterNative::CallWithRecords(VariantRecords& records, int method,
                                                           bool returnsValue, std::size_t count,
                                                           CallRecords& ends) {
  // The records, the parameters then the result: every record is converted before any is
  // cleared, since a component may leave one record's buffer in another.
  const long reported = static_cast<long>(count);
  component::Variant* parameters = count == 0 ? nullptr : records.Data();
  component::Variant* returned = &records[count];
  const std::size_t supplied = ends.Fill(records, count);
  for (std::size_t i = supplied; i < count; ++i) {
    const long position = static_cast<long>(i);
    IntoComponent([&] { return Members()->QueryParamDefault(method, position, &records[i]); });
  }

  bool ok = false;
  if (returnsValue) {
    ok = IntoComponent(
        [&] { return Members()->InvokeFunction(method, returned, parameters, reported); });
  } else {
    ok = IntoComponent([&] { return Members()->InvokeProcedure(method, parameters, reported); });
  }
  CheckReturned(records, [&](std::size_t i) {
    return (i == count ? std::string("the result") : "parameter " + std::to_string(i + 1)) +
           " of " + MemberName(true, method);
  });
  // The same order on every route: the result first, then the parameters, each also when the
  // reply does not carry it, so that a conversion that throws fails the call on both routes.
  const values::call_reply::Outcome outcome =
      values::call_reply::OutcomeOf(ok, count, returnsValue);
  if (returnsValue) ends.ReadResult(*returned, outcome.componentResult);
  if (count >= 1) ends.ReadParameters(parameters, count, outcome.componentParams);
  ends.Returned(outcome);
  return outcome;
}

}  // namespace adapter
