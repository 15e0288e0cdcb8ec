#include "dataset/config.h"

#include <cmath>

#include "settings/repeated_key.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

// Stream numbers: one per drawn key (its index), and these for the item's own needs.
constexpr std::uint64_t kSeedStream = 0xffffffff00000001ULL;
constexpr std::uint64_t kBlobStream = 0xfffffffe00000000ULL;
constexpr std::uint64_t kCellStream = 0xfffffffd00000000ULL;

std::string PathText(const std::string& parent, const std::string& key, bool index) {
  if (index) return parent + "[" + key + "]";
  return parent.empty() ? key : parent + "." + key;
}

// A form as the config spells it: a name (the maps' too) or the number of a form of the
// selection; 0 when it is neither.
int FormOf(const json& v) {
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n >= 1 && n <= kSelectableForms && IsSelectableForm(static_cast<int>(n))
               ? static_cast<int>(n)
               : 0;
  }
  if (!v.is_string()) return 0;
  const FormTraits* f = FindFormNamed(v.get<std::string>());
  return f != nullptr ? f->id : 0;
}

// "plain, grad-a1a2, ..., maps": every name a config may give.
std::string FormNames() {
  std::string text;
  for (const FormTraits& f : kFormTable) {
    if (!text.empty()) text += ", ";
    text += f.cliName;
  }
  return text;
}

// Collects the distributions under `v`, typed by the default parameter set at the same place.
std::string Collect(const json& v, const json* model, const std::string& path,
                    const json::json_pointer& pointer, std::vector<DrawnKey>& out) {
  if (IsDistribution(v)) {
    const bool integer = model != nullptr && model->is_number_integer();
    if (path == "form") {
      DrawnKey k{path, pointer, {}};
      if (std::string p = ParseDistribution(v, path, false, k.distribution); !p.empty()) return p;
      if (k.distribution.kind != DistributionKind::kChoice) {
        return "\"form\": the image form is a choice among " + FormNames();
      }
      for (const json& c : k.distribution.choices) {
        if (FormOf(c) == 0) return "\"form\": unknown form " + c.dump();
      }
      out.push_back(std::move(k));
      return "";
    }
    if (model != nullptr && !model->is_number() && !model->is_string() && !model->is_boolean()) {
      return "\"" + path + "\": a distribution stands for one value here";
    }
    DrawnKey k{path, pointer, {}};
    if (std::string p = ParseDistribution(v, path, integer, k.distribution); !p.empty()) return p;
    if (k.distribution.kind != DistributionKind::kChoice && model != nullptr &&
        !model->is_number()) {
      return "\"" + path + "\": only a choice fits a value that is not a number";
    }
    out.push_back(std::move(k));
    return "";
  }
  if (v.is_object()) {
    for (const auto& [key, child] : v.items()) {
      const json* m =
          model != nullptr && model->is_object() && model->contains(key) ? &(*model)[key] : nullptr;
      if (std::string p = Collect(child, m, PathText(path, key, false), pointer / key, out);
          !p.empty()) {
        return p;
      }
    }
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const json* m =
          model != nullptr && model->is_array() && i < model->size()
              ? &(*model)[i]
              : (model != nullptr && model->is_array() && !model->empty() ? &(*model)[0] : nullptr);
      if (std::string p =
              Collect(v[i], m, PathText(path, std::to_string(i), true), pointer / i, out);
          !p.empty()) {
        return p;
      }
    }
  }
  return "";
}

// The item for a body whose distributions are already replaced by values.
int Realize(json body, std::uint32_t seed, Item& out, std::string* problem) {
  Item item;
  item.form = 1;
  if (body.contains("form")) {
    item.form = FormOf(body["form"]);
    if (item.form == 0) {
      *problem = "\"form\": unknown form " + body["form"].dump();
      return -1;
    }
    body["form"] = item.form == kFormMaps ? 1 : item.form;
  }
  if (settings::ParseParameterSet(body.dump(), &item.set, problem) != 0) return -1;
  item.set.seed = static_cast<std::int32_t>(seed);
  item.seed = seed;
  out = std::move(item);
  return 0;
}

}  // namespace

int ParseDatasetConfig(const std::string& text, const ItemCheck& check, DatasetConfig& out,
                       std::string* problem) {
  // The config is walked recursively: values nested beyond the bound are dropped while
  // parsing (the parser itself keeps no stack of calls) and the config refused.
  bool tooDeep = false;
  const json::parser_callback_t bound = [&tooDeep](int depth, json::parse_event_t, json&) {
    if (depth <= kMaxConfigDepth) return true;
    tooDeep = true;
    return false;
  };
  const json body = json::parse(text, bound, false, true);
  if (tooDeep) {
    *problem = "the config nests values deeper than " + std::to_string(kMaxConfigDepth) + " levels";
    return -1;
  }
  if (body.is_discarded()) {
    *problem = "the config is not JSON";
    return -1;
  }
  if (std::string key = settings::RepeatedJsonKey(text, true); !key.empty()) {
    *problem = "\"" + key + "\" is given more than once";
    return -1;
  }
  if (!body.is_object()) {
    *problem = "the config must hold one JSON object";
    return -1;
  }
  if (body.contains("seed")) {
    *problem = "\"seed\": each item's noise seed comes from --seed and its number";
    return -1;
  }
  const json model = json::parse(settings::FormatParameterSet(settings::ParameterSet{}));
  DatasetConfig config;
  config.body = body;
  if (std::string p = Collect(body, &model, "", json::json_pointer(), config.drawn); !p.empty()) {
    *problem = p;
    return -1;
  }
  // Every extreme of every distribution, the others at their first extreme.
  json base = body;
  for (const DrawnKey& k : config.drawn) base[k.pointer] = ExtremeValues(k.distribution).front();
  const auto tryBody = [&](const json& b, const std::string& key) {
    Item item;
    std::string why;
    if (Realize(b, 1, item, &why) != 0 || (check && !(why = check(item)).empty())) {
      *problem = key.empty() ? why : "\"" + key + "\" can take a value that fails: " + why;
      return false;
    }
    return true;
  };
  if (!tryBody(base, config.drawn.empty() ? "" : config.drawn.front().path)) return -1;
  for (const DrawnKey& k : config.drawn) {
    for (const json& v : ExtremeValues(k.distribution)) {
      json b = base;
      b[k.pointer] = v;
      if (!tryBody(b, k.path)) return -1;
    }
  }
  out = std::move(config);
  return 0;
}

int MakeItem(const DatasetConfig& config, std::uint64_t seed, std::uint64_t item, Item& out,
             std::string* problem) {
  json body = config.body;
  json values = json::object();
  for (std::size_t k = 0; k < config.drawn.size(); ++k) {
    const json v = Draw(config.drawn[k].distribution, seed, item, k);
    body[config.drawn[k].pointer] = v;
    values[config.drawn[k].path] = v;
  }
  // Noise seeds 1 .. 2^31 - 2, the range both engines accept.
  const auto noiseSeed =
      static_cast<std::uint32_t>(1 + StreamWord(seed, item, kSeedStream, 0) % 2147483646ULL);
  if (Realize(std::move(body), noiseSeed, out, problem) != 0) return -1;
  out.values = std::move(values);
  if (out.form != kFormMaps) return 0;
  // Each blob's peak and each cell's lifetime: a fresh draw of region 0's a1 and tau1 when
  // the config draws them, else their value.
  const settings::RegionSet& r0 = out.set.regions[0];
  const auto perPart = [&](const char* path, double fixed, std::uint64_t salt) -> ValueDraw {
    for (const DrawnKey& k : config.drawn) {
      if (k.path != path) continue;
      const Distribution* d = &k.distribution;
      return [d, seed, item, salt](std::uint64_t part) {
        return Draw(*d, seed, item, salt + part).get<double>();
      };
    }
    return [fixed](std::uint64_t) { return fixed; };
  };
  out.fields = MakeRandomFields(out.set.imageSize, seed, item,
                                perPart("regions[0].amplitudes[0]", r0.amplitude[0], kBlobStream),
                                perPart("regions[0].lifetimes[0]", r0.lifetime[0], kCellStream),
                                out.set.background);
  return 0;
}

ItemShape DrawItemShape(const DatasetConfig& config, const Item& anyItem, std::uint64_t seed,
                        std::uint64_t item) {
  ItemShape shape{anyItem.set.imageSize, anyItem.set.bins};
  for (std::size_t k = 0; k < config.drawn.size(); ++k) {
    const DrawnKey& key = config.drawn[k];
    int* target = key.path == "imageSize" ? &shape.imageSize
                  : key.path == "bins"    ? &shape.bins
                                          : nullptr;
    if (target == nullptr) continue;
    // The same stream as MakeItem's draw of this key. Both keys take whole numbers, and an
    // accepted item holds them in range, so the conversion is exact.
    const json v = Draw(key.distribution, seed, item, k);
    if (v.is_number()) *target = static_cast<int>(std::llround(v.get<double>()));
  }
  return shape;
}

}  // namespace morvane::dataset
