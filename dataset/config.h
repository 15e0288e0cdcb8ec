// A data-set config: the parameter-set keys, each a fixed value or a distribution, and the
// image form as a choice among the six forms and "maps". Item i's parameters follow from
// (seed, i) alone.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dataset/distribution.h"
#include "dataset/random_fields.h"
#include "image/form_traits.h"
#include "settings/parameter_set.h"

namespace morvane::dataset {

/// The form number of the per-item random maps (the six forms are 1..6).
inline constexpr int kFormMaps = kFormFromMaps;

/// A key drawn per item: its path in the config ("regions[0].lifetimes[1]") and distribution.
struct DrawnKey {
  std::string path;
  nlohmann::json::json_pointer pointer;
  Distribution distribution;
};

struct DatasetConfig {
  nlohmann::json body;  ///< the config with distributions still in place
  std::vector<DrawnKey> drawn;
};

/// One item's values.
struct Item {
  settings::ParameterSet set;  ///< every key, the drawn ones filled; seed = the item's seed
  int form = 1;                ///< 1..6, or kFormMaps (set.form is then 1)
  nlohmann::json values;       ///< every drawn key: path -> value
  std::uint32_t seed = 1;      ///< the item's noise seed
  RandomFields fields;         ///< the "maps" form's per-pixel a1, tau1, background
};

/// Checks a whole item beyond the parameter set's own ranges (the generator's limits);
/// returns "" or the problem.
using ItemCheck = std::function<std::string(const Item&)>;

/// The most items a data set may have (so at most as many shards): its item list and
/// manifest rows are held in memory.
inline constexpr std::int64_t kMaxItemCount = 10'000'000;

/// The deepest nesting of objects and arrays a config may have.
inline constexpr int kMaxConfigDepth = 64;

/// Parses a config's text (nested no deeper than kMaxConfigDepth). Every distribution is checked,
/// and items made of its extreme values (each distribution's lo and hi, or every choice, the others
/// at their first) must pass the parameter set's ranges and `check`: a config that could produce an
/// out-of-range value is refused. Returns 0, or -1 with `*problem` naming the key.
int ParseDatasetConfig(const std::string& text, const ItemCheck& check, DatasetConfig& out,
                       std::string* problem);

/// Item `item` of the set made with `seed`: a pure function of its arguments.
int MakeItem(const DatasetConfig& config, std::uint64_t seed, std::uint64_t item, Item& out,
             std::string* problem);

/// What the space an item takes depends on: its image side and its number of bins.
struct ItemShape {
  int imageSize = 0;
  int bins = 0;
};

/// Item `item`'s shape, drawing only those two keys: a key the config does not draw has the
/// same value in every item, so it is taken from `anyItem`, an item MakeItem made of this set.
/// Equal to MakeItem's set.imageSize and set.bins for every item MakeItem accepts.
ItemShape DrawItemShape(const DatasetConfig& config, const Item& anyItem, std::uint64_t seed,
                        std::uint64_t item);

}  // namespace morvane::dataset
