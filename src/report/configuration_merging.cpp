#include "report/configuration_merging.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {
namespace {

// A configuration identifier: two records get the same one exactly when they
// are identical configurations, so that comparing two subtrees is one integer
// comparison.
using ConfigurationId = std::int32_t;

// How many records each pass handles between two stop checks.
constexpr RecordIndex kRecordsPerCheck = 4096;

std::string RecordForMessage(const ComponentTable& table, RecordIndex index) {
  return "record " + std::to_string(index) + " " + Quoted(table[index].Name);
}

// The texts that tell one item from another: a Switch of one maker and model
// is not a Switch of another, however alike their names.
struct ItemTexts {
  std::string_view name;
  std::string_view manufacturer;
  std::string_view vendor;
  std::string_view modelFeature;
  bool operator==(const ItemTexts&) const = default;
};

struct ItemTextsHash {
  std::size_t operator()(const ItemTexts& item) const {
    const std::hash<std::string_view> hash;
    std::size_t seed = hash(item.name);
    for (const std::string_view text : {item.manufacturer, item.vendor, item.modelFeature}) {
      seed = (seed ^ hash(text)) * 0x9E3779B97F4A7C15ull;
    }
    return seed;
  }
};

// The children of one record that have one configuration: how many, and the
// first and last of them by rising index.
struct ChildGroup {
  ConfigurationId id;
  std::int32_t count;
  RecordIndex first;
  RecordIndex last;
};

// Interns configurations, each written as its item's identifier followed by the
// identifiers of its children's configurations, by rising identifier, each with
// how many children have it.
class ConfigurationIds {
 public:
  // One identifier per distinct (Name, Manufacturer, Vendor, ModelFeature).
  // Records that share their four texts (copies of one node, mostly) find it
  // by the texts' identities, so that their characters are hashed once.
  // The copies of a node lie side by side, so the last record's answer is
  // tried first.
  ConfigurationId ItemId(const ComponentRecord& record) {
    const TextIdentities shared{record.Name.Identity(), record.Manufacturer.Identity(),
                                record.Vendor.Identity(), record.ModelFeature.Identity()};
    if (lastItem_ >= 0 && shared == lastShared_) {
      return lastItem_;
    }
    lastShared_ = shared;
    if (const auto known = byIdentity_.find(shared); known != byIdentity_.end()) {
      lastItem_ = known->second;
      return lastItem_;
    }
    const ItemTexts item{record.Name, record.Manufacturer, record.Vendor, record.ModelFeature};
    const ConfigurationId id =
        items_.try_emplace(item, static_cast<ConfigurationId>(items_.size())).first->second;
    byIdentity_.emplace(shared, id);
    lastItem_ = id;
    return id;
  }

  // A record without children: its item alone decides.
  ConfigurationId Leaf(ConfigurationId item) {
    if (static_cast<std::size_t>(item) >= leaves_.size()) leaves_.resize(item + 1, -1);
    if (leaves_[item] < 0) leaves_[item] = next_++;
    return leaves_[item];
  }

  // `children` holds the configurations of a record's children, each once
  // with how many children have it, by rising identifier.
  ConfigurationId Inner(ConfigurationId item, const std::vector<ChildGroup>& children) {
    const std::size_t offset = pool_.size();
    pool_.push_back(item);
    for (const ChildGroup& group : children) {
      pool_.push_back(group.id);
      pool_.push_back(group.count);
    }
    const Key key{offset, pool_.size() - offset, Hash(offset, pool_.size() - offset)};
    const auto [entry, added] = inner_.try_emplace(key, next_);
    if (added) {
      ++next_;
    } else {
      pool_.resize(offset);
    }
    return entry->second;
  }

 private:
  struct Key {
    std::size_t offset;
    std::size_t length;
    std::uint64_t hash;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  struct KeyEqual {
    const std::vector<ConfigurationId>* pool;
    bool operator()(const Key& a, const Key& b) const {
      return a.length == b.length &&
             std::equal(pool->begin() + a.offset, pool->begin() + a.offset + a.length,
                        pool->begin() + b.offset);
    }
  };

  std::uint64_t Hash(std::size_t offset, std::size_t length) const {
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ length;
    for (std::size_t i = offset; i < offset + length; ++i) {
      hash = (hash ^ static_cast<std::uint32_t>(pool_[i])) * 0x9E3779B97F4A7C15ull;
      hash ^= hash >> 29;
    }
    return hash;
  }

  using TextIdentities = std::array<const void*, 4>;
  struct IdentitiesHash {
    std::size_t operator()(const TextIdentities& texts) const {
      std::uint64_t seed = 0;
      for (const void* text : texts) {
        seed = (seed ^ reinterpret_cast<std::uintptr_t>(text)) * 0x9E3779B97F4A7C15ull;
        seed ^= seed >> 29;
      }
      return seed;
    }
  };

  std::unordered_map<ItemTexts, ConfigurationId, ItemTextsHash> items_;
  std::unordered_map<TextIdentities, ConfigurationId, IdentitiesHash> byIdentity_;
  TextIdentities lastShared_{};
  ConfigurationId lastItem_ = -1;
  std::vector<ConfigurationId> leaves_;
  std::vector<ConfigurationId> pool_;
  std::unordered_map<Key, ConfigurationId, KeyHash, KeyEqual> inner_{0, KeyHash{},
                                                                     KeyEqual{&pool_}};
  ConfigurationId next_ = 0;
};

// What merging needs to know of the table beyond the records themselves.
struct Configurations {
  // The configuration identifier of every record.
  std::vector<ConfigurationId> ids;
  // For every record, the next sibling by rising index that is an identical
  // configuration, or 0 when there is none.
  std::vector<RecordIndex> nextIdentical;
  // The children of every record in the order of its list, side by side, so
  // that merging reads them without walking the list through the records:
  // those of record r are its ChildCount() entries from the place that
  // firstChild gives r. firstChild holds only the records that have children
  // (by falling index, as they are identified), so that a table of many
  // leaves pays nothing for it.
  std::vector<std::pair<RecordIndex, std::uint32_t>> firstChild;
  std::vector<RecordIndex> children;

  // The `count` children of `index`.
  std::span<const RecordIndex> ChildrenOf(RecordIndex index, std::int32_t count) const {
    if (count == 0) return {};
    const auto found =
        std::lower_bound(firstChild.begin(), firstChild.end(), index,
                         [](const auto& entry, RecordIndex wanted) { return entry.first > wanted; });
    return std::span<const RecordIndex>(children).subspan(static_cast<std::size_t>(found->second),
                                                          static_cast<std::size_t>(count));
  }
};

// Links each run of equal configurations among `siblings`, which must be
// sorted by (configuration, index).
void ChainIdenticalSiblings(const std::vector<std::pair<ConfigurationId, RecordIndex>>& siblings,
                            std::vector<RecordIndex>& nextIdentical) {
  for (std::size_t i = 1; i < siblings.size(); ++i) {
    if (siblings[i].first == siblings[i - 1].first) {
      nextIdentical[siblings[i - 1].second] = siblings[i].second;
    }
  }
}

// Groups the children of `parent` by configuration into `groups` (by rising
// identifier) and links the identical ones among them by rising index. The
// copies of one node lie side by side in the list, so the list is first cut
// into runs of one configuration and only the runs are sorted; a list not in
// rising index order (which the harvest never makes) has its children sorted
// one by one instead.
class ChildGrouping {
 public:
  void Group(const ComponentTable& table, RecordIndex parent, Configurations& result,
             std::vector<ChildGroup>& groups) {
    const RecordIndex count = table.RecordCount();
    groups.clear();
    bool rising = true;
    RecordIndex previous = parent;
    result.firstChild.emplace_back(parent, static_cast<std::uint32_t>(result.children.size()));
    for (const RecordIndex child : table.Children(parent)) {
      if (child <= parent || child > count) {
        throw Error("The component table is inconsistent: " + RecordForMessage(table, parent) +
                    " lists child " + std::to_string(child) + ", which does not come after it");
      }
      rising = rising && child > previous;
      previous = child;
      result.children.push_back(child);
      const ConfigurationId id = result.ids[child];
      if (rising && !groups.empty() && groups.back().id == id) {
        result.nextIdentical[groups.back().last] = child;
        groups.back().last = child;
        ++groups.back().count;
      } else {
        groups.push_back({id, 1, child, child});
      }
    }
    if (!rising) {
      GroupOneByOne(table, parent, result, groups);
      return;
    }
    if (groups.size() < 2) return;
    std::sort(groups.begin(), groups.end(), [](const ChildGroup& a, const ChildGroup& b) {
      return a.id != b.id ? a.id < b.id : a.first < b.first;
    });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < groups.size(); ++i) {
      ChildGroup& into = groups[kept];
      if (groups[i].id == into.id) {
        result.nextIdentical[into.last] = groups[i].first;
        into.last = groups[i].last;
        into.count += groups[i].count;
      } else {
        groups[++kept] = groups[i];
      }
    }
    groups.resize(kept + 1);
  }

 private:
  void GroupOneByOne(const ComponentTable& table, RecordIndex parent, Configurations& result,
                     std::vector<ChildGroup>& groups) {
    // Links made by the runs above are made again here, in index order.
    children_.clear();
    for (const RecordIndex child : table.Children(parent)) {
      result.nextIdentical[child] = 0;
      children_.emplace_back(result.ids[child], child);
    }
    std::sort(children_.begin(), children_.end());
    ChainIdenticalSiblings(children_, result.nextIdentical);
    groups.clear();
    for (const auto& [id, child] : children_) {
      if (!groups.empty() && groups.back().id == id) {
        groups.back().last = child;
        ++groups.back().count;
      } else {
        groups.push_back({id, 1, child, child});
      }
    }
  }

  std::vector<std::pair<ConfigurationId, RecordIndex>> children_;
};

// Identifies every configuration bottom-up, by falling index, so that every
// child is done before its parent; one pass over the table.
Configurations IdentifyConfigurations(const ComponentTable& table, const StopCheck& checkStop) {
  const RecordIndex count = table.RecordCount();
  Configurations result{std::vector<ConfigurationId>(static_cast<std::size_t>(count) + 1),
                        std::vector<RecordIndex>(static_cast<std::size_t>(count) + 1, 0),
                        {},
                        {}};
  // Every record but those of the top level is a child of one record.
  result.children.reserve(static_cast<std::size_t>(count));
  ConfigurationIds interned;
  ChildGrouping grouping;
  std::vector<ChildGroup> groups;
  std::vector<std::pair<ConfigurationId, RecordIndex>> topLevel;
  for (RecordIndex index = count; index >= 1; --index) {
    if (checkStop && index % kRecordsPerCheck == 0) checkStop();
    const ComponentRecord& record = table[index];
    const ConfigurationId item = interned.ItemId(record);
    if (record.ChildCount() == 0) {
      result.ids[index] = interned.Leaf(item);
    } else {
      grouping.Group(table, index, result, groups);
      result.ids[index] = interned.Inner(item, groups);
    }
    if (record.Parent == kNoRecord) topLevel.emplace_back(result.ids[index], index);
  }
  std::sort(topLevel.begin(), topLevel.end());
  ChainIdenticalSiblings(topLevel, result.nextIdentical);
  return result;
}

// Merges identical configurations into the ones that are kept.
class SubtreeMerger {
 public:
  // `checkStop` is called after every kRecordsPerCheck records absorbed.
  SubtreeMerger(ComponentTable& table, const Configurations& configurations,
                const StopCheck& checkStop)
      : table_(table),
        configurations_(configurations),
        ids_(configurations.ids),
        checkStop_(checkStop),
        merged_(ids_.size(), false) {}

  // Whether the record has been merged into another; kept beside the table so
  // that the pass over all records reads no record it has nothing to do with.
  bool Merged(RecordIndex index) const { return merged_[index]; }

  // Sets Merged on `gone`'s whole subtree and adds, to every record of `keep`'s
  // subtree, the TotalQuantity of its partner in `gone`'s. Partners pair up in
  // list order: the k-th child of one configuration among the children of
  // `keep` pairs with the k-th such child of `gone`. The sums are made in
  // depth-first order through keep's subtree, so that an overflow is met where
  // adding record by record meets it first.
  void MergeInto(RecordIndex keep, RecordIndex gone) {
    pairs_.clear();
    pairs_.emplace_back(keep, gone);
    while (!pairs_.empty()) {
      const auto [kept, absorbed] = pairs_.back();
      pairs_.pop_back();
      if (checkStop_ && ++absorbed_ % kRecordsPerCheck == 0) checkStop_();
      ComponentRecord& into = table_[kept];
      ComponentRecord& from = table_[absorbed];
      const std::int32_t children = into.ChildCount();
      from.Merged = true;
      merged_[absorbed] = true;
      const std::int32_t total = into.TotalQuantity + from.TotalQuantity;
      if (total > INT16_MAX) {
        CheckedInt16(total, "the total quantity of " + RecordForMessage(table_, kept));
      }
      into.TotalQuantity = static_cast<std::int16_t>(total);
      if (children == 0) continue;  // most records absorbed are leaves
      PushChildPairs(configurations_.ChildrenOf(kept, children),
                     configurations_.ChildrenOf(absorbed, from.ChildCount()));
    }
  }

 private:
  // Pushes the child pairs so that the first child of `into` is taken next.
  void PushChildPairs(std::span<const RecordIndex> into, std::span<const RecordIndex> from) {
    const std::size_t count = into.size();
    bool sameOrder = true;
    for (std::size_t i = 0; i < count && sameOrder; ++i) {
      sameOrder = ids_[into[i]] == ids_[from[i]];
    }
    if (sameOrder) {
      for (std::size_t i = count; i-- > 0;) pairs_.emplace_back(into[i], from[i]);
      return;
    }
    // Equal configurations in different orders: sorting both lists by
    // (configuration, position) lines up the k-th of each configuration.
    const auto byConfiguration = [&](std::span<const RecordIndex> children,
                                     std::vector<std::pair<ConfigurationId, std::size_t>>& out) {
      out.clear();
      for (std::size_t i = 0; i < children.size(); ++i) out.emplace_back(ids_[children[i]], i);
      std::sort(out.begin(), out.end());
    };
    byConfiguration(into, sortedInto_);
    byConfiguration(from, sortedFrom_);
    partner_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      partner_[sortedInto_[k].second] = from[sortedFrom_[k].second];
    }
    for (std::size_t i = count; i-- > 0;) pairs_.emplace_back(into[i], partner_[i]);
  }

  ComponentTable& table_;
  const Configurations& configurations_;
  const std::vector<ConfigurationId>& ids_;
  const StopCheck& checkStop_;
  std::int64_t absorbed_ = 0;
  std::vector<std::pair<RecordIndex, RecordIndex>> pairs_;
  std::vector<std::pair<ConfigurationId, std::size_t>> sortedInto_;
  std::vector<std::pair<ConfigurationId, std::size_t>> sortedFrom_;
  std::vector<RecordIndex> partner_;
  std::vector<bool> merged_;
};

}  // namespace

void MergeIdenticalConfigurations(ComponentTable& table, const StopCheck& checkStop) {
  const Configurations configurations = IdentifyConfigurations(table, checkStop);
  const std::vector<RecordIndex>& nextIdentical = configurations.nextIdentical;
  SubtreeMerger merger(table, configurations, checkStop);
  // By rising index, so that a record meets its siblings only after its
  // ancestors have absorbed theirs (and with them the records below). A record
  // without an identical sibling keeps its ConfigurationQuantity of 1.
  for (RecordIndex keep = 1; keep <= table.RecordCount(); ++keep) {
    if (checkStop && keep % kRecordsPerCheck == 0) checkStop();
    if (nextIdentical[keep] == 0 || merger.Merged(keep)) continue;
    std::int32_t count = 1;
    for (RecordIndex gone = nextIdentical[keep]; gone != 0; gone = nextIdentical[gone]) {
      if (++count > INT16_MAX) {
        CheckedInt16(count, "the configuration quantity of " + RecordForMessage(table, keep));
      }
      merger.MergeInto(keep, gone);
    }
    table[keep].ConfigurationQuantity = static_cast<std::int16_t>(count);
  }
}

}  // namespace crg
