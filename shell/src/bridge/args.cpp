/*
 * Reads typed values out of a command's JSON arguments. Each reader looks its key up through one
 * shared function, checks the JSON type and then the range or content, and returns either the
 * value or a refusal that names the key and the command. No value is converted between types: the
 * text "true" is not a boolean, nor is 5.0 an integer. The stricter readers for paths and channel
 * ids build on the plain string ones.
 */
#include "bridge/args.h"

#include "bridge/permissions.h"

namespace vyt {

using nlohmann::json;

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump() already adds the quotes and escapes, so a string needs no backticks of its own.
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// The arguments are held by reference, so the invocation must outlive this object; the command
// name is a copy.
Args::Args(const Invocation& call) : args_(call.args), command_(command_name(call.command)) {}

const json* Args::find(std::string_view key) const {
  // Arguments that are not an object hold no keys, so a required key reads as missing and an
  // optional one as nothing.
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, const std::string& reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
}

std::string Args::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

namespace {
// For the value true where text is expected this gives: invalid type: boolean `true`, expected a
// string.
std::string type_error(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}
}  // namespace

Result<bool> Args::boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v) return Result<bool>::failure(missing(key));
  if (!v->is_boolean()) return Result<bool>::failure(invalid(key, type_error(*v, "a boolean")));
  return v->get<bool>();
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  const json* v = find(key);
  // Only absent and null read as nothing; a value of the wrong type is still refused, even though
  // the key is optional.
  if (!v || v->is_null()) return std::optional<bool>();
  if (!v->is_boolean()) return Result<std::optional<bool>>::failure(invalid(key, type_error(*v, "a boolean")));
  return std::optional<bool>(v->get<bool>());
}

Result<std::string> Args::string(std::string_view key) const {
  const json* v = find(key);
  if (!v) return Result<std::string>::failure(missing(key));
  if (!v->is_string()) return Result<std::string>::failure(invalid(key, type_error(*v, "a string")));
  return v->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return Result<std::optional<std::string>>::failure(invalid(key, type_error(*v, "a string")));
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::vector<std::string>> Args::strings(std::string_view key) const {
  const json* v = find(key);
  if (!v) return Result<std::vector<std::string>>::failure(missing(key));
  if (!v->is_array()) return Result<std::vector<std::string>>::failure(invalid(key, type_error(*v, "a sequence")));
  std::vector<std::string> out;
  for (const json& e : *v) {
    // One wrong element refuses the whole list, and the message describes that element rather than
    // the array. An empty array is accepted and gives an empty list.
    if (!e.is_string()) return Result<std::vector<std::string>>::failure(invalid(key, type_error(e, "a string")));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<std::vector<std::string>> Args::path_texts(std::string_view key) const {
  // A missing key or wrong type keeps the refusal made by strings; only texts that passed are
  // checked for control characters.
  auto texts = strings(key);
  if (!texts) return texts;
  for (const std::string& t : texts.value()) {
    if (has_control_character(t)) {
      return Result<std::vector<std::string>>::failure(
          invalid(key, "invalid value: " + describe_json_value(json(t)) + ", expected a path without control characters"));
    }
  }
  return texts;
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) const {
  using R = Result<std::vector<std::uint8_t>>;
  const json* v = find(key);
  if (!v) return R::failure(missing(key));
  if (!v->is_array()) return R::failure(invalid(key, type_error(*v, "a sequence")));
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const json& e : *v) {
    if (e.is_number_unsigned() || e.is_number_integer()) {
      const std::int64_t n = e.get<std::int64_t>();
      // The range is checked on the type the number is stored as. Read as signed,
      // 18446744073709551615 would turn into -1, so unsigned values are compared as unsigned; 255
      // passes, 256 and -1 do not.
      if (e.is_number_unsigned() ? e.get<std::uint64_t>() > 255 : (n < 0 || n > 255)) {
        return R::failure(invalid(key, "invalid value: " + describe_json_value(e) + ", expected u8"));
      }
      out.push_back(static_cast<std::uint8_t>(n));
    } else {
      return R::failure(invalid(key, type_error(e, "u8")));
    }
  }
  return out;
}

Result<std::uint32_t> Args::resource_id(std::string_view key) const {
  using R = Result<std::uint32_t>;
  const json* v = find(key);
  if (!v) return R::failure(missing(key));
  // A number written with a fraction, even 5.0, is stored as floating point and refused here as a
  // type error, not a range error.
  if (!v->is_number_integer() && !v->is_number_unsigned()) return R::failure(invalid(key, type_error(*v, "u32")));
  // As in bytes, the stored type decides how the value is read: a negative number is seen as
  // negative instead of wrapping to a huge one, and 4294967296 is one too many.
  const bool fits = v->is_number_unsigned() ? v->get<std::uint64_t>() <= 0xFFFFFFFFu
                                           : v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 0xFFFFFFFF;
  if (!fits) {
    return R::failure(invalid(key, "invalid value: " + describe_json_value(*v) + ", expected u32"));
  }
  // The range check has passed, so neither conversion can change the value.
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

Result<std::optional<bool>> Args::optional_boolean_in(std::string_view object_key, std::string_view key) const {
  using R = Result<std::optional<bool>>;
  const json* object = find(object_key);
  if (!object || object->is_null()) return std::optional<bool>();
  // Unlike a missing or null object, one of another type is an error: it is not treated as an
  // object without the field.
  if (!object->is_object()) return R::failure(invalid(object_key, type_error(*object, "a map")));
  const auto it = object->find(key);
  if (it == object->end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) {
    // The refusal is filed under the outer key and names the field inside the reason, as in:
    // invalid args `options` for command `x`: field `createNew`: invalid type: string "yes",
    // expected a boolean.
    return R::failure(invalid(object_key, "field `" + std::string(key) + "`: " + type_error(*it, "a boolean")));
  }
  return std::optional<bool>(it->get<bool>());
}

Result<std::string> Args::channel(std::string_view key) const {
  auto id = string(key);
  if (!id) return id;
  const std::string& text = id.value();
  // The empty text needs its own test, since a search for a forbidden character finds none in it.
  // The length is counted in bytes, which equals characters here because only ASCII is admitted.
  const bool valid = !text.empty() && text.size() <= 128 &&
                     text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                         std::string::npos;
  if (!valid) {
    return Result<std::string>::failure(invalid(key, "invalid value: " + describe_json_value(json(text)) + ", expected a channel id"));
  }
  return id;
}

}  // namespace vyt
