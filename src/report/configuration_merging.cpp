#include "report/configuration_merging.h"

#include <algorithm>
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

std::string RecordForMessage(const ComponentTable& table, RecordIndex index) {
  return "record " + std::to_string(index) + " " + Quoted(table.Texts(index).Name);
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
  explicit ConfigurationIds(const ComponentTable& table)
      : table_(table), byTexts_(table.TextsCount(), -1) {}

  // One identifier per distinct (Name, Manufacturer, Vendor, ModelFeature),
  // learnt once for each of the table's texts (which the copies of a node
  // share). Texts of the same four identities (equal texts of other nodes,
  // through the harvest's pool) find it by them, so that their characters
  // are hashed once.
  ConfigurationId ItemId(const ComponentRecord& record) {
    ConfigurationId& known = byTexts_[record.Texts];
    if (known >= 0) return known;
    const RecordTexts& texts = table_.TextsAt(record.Texts);
    const RecordTexts::Identities shared = texts.Identity();
    if (const auto found = byIdentity_.find(shared); found != byIdentity_.end()) {
      known = found->second;
      return known;
    }
    const ItemTexts item{texts.Name, texts.Manufacturer, texts.Vendor, texts.ModelFeature};
    known = items_.try_emplace(item, static_cast<ConfigurationId>(items_.size())).first->second;
    byIdentity_.emplace(shared, known);
    return known;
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

  std::unordered_map<ItemTexts, ConfigurationId, ItemTextsHash> items_;
  const ComponentTable& table_;
  std::vector<ConfigurationId> byTexts_;
  std::unordered_map<RecordTexts::Identities, ConfigurationId, RecordTexts::IdentitiesHash>
      byIdentity_;
  std::vector<ConfigurationId> leaves_;
  std::vector<ConfigurationId> pool_;
  std::unordered_map<Key, ConfigurationId, KeyHash, KeyEqual> inner_{0, KeyHash{},
                                                                     KeyEqual{&pool_}};
  ConfigurationId next_ = 0;
};

// One configuration among the children of one record (or among the top
// level): its first record by rising index, which the others fold into, and
// how many records have it.
struct SiblingGroup {
  RecordIndex first;
  std::int32_t count;
};

// What merging needs to know of the table beyond the records themselves.
struct Configurations {
  // The configuration identifier of every record.
  std::vector<ConfigurationId> ids;
  // For every record, the next sibling by rising index that is an identical
  // configuration, or 0 when there is none.
  std::vector<RecordIndex> nextIdentical;
  // The groups of the children of every record that has children, one group
  // per configuration, by rising identifier, all in one vector: since two
  // identical records have children of the same configurations, the k-th group
  // of one pairs with the k-th group of the other. groupsAt holds, for each
  // record that has children, by falling index (as they are identified), the
  // place in `groups` where its groups start, so that a table of many leaves
  // pays nothing for it; each entry's groups end where the next entry's start.
  std::vector<std::pair<RecordIndex, std::uint32_t>> groupsAt;
  std::vector<SiblingGroup> groups;
  // The groups of the top level, by rising identifier.
  std::vector<SiblingGroup> topLevel;
  // The largest count of any group, the top level's included.
  std::int32_t largestGroup = 0;

  // The groups of the children of the record of groupsAt[entry].
  std::span<const SiblingGroup> GroupsOfEntry(std::size_t entry) const {
    const std::size_t end =
        entry + 1 == groupsAt.size() ? groups.size() : groupsAt[entry + 1].second;
    return std::span<const SiblingGroup>(groups).subspan(groupsAt[entry].second,
                                                         end - groupsAt[entry].second);
  }
  // The entry of groupsAt of `index`, which has children.
  std::size_t EntryOf(RecordIndex index) const {
    const auto found = std::lower_bound(
        groupsAt.begin(), groupsAt.end(), index,
        [](const auto& entry, RecordIndex wanted) { return entry.first > wanted; });
    return static_cast<std::size_t>(found - groupsAt.begin());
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
    for (const RecordIndex child : table.Children(parent)) {
      if (child <= parent || child > count) {
        throw Error("The component table is inconsistent: " + RecordForMessage(table, parent) +
                    " lists child " + std::to_string(child) + ", which does not come after it");
      }
      rising = rising && child > previous;
      previous = child;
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
                        {},
                        {},
                        0};
  ConfigurationIds interned(table);
  ChildGrouping grouping;
  std::vector<ChildGroup> groups;
  std::vector<std::pair<ConfigurationId, RecordIndex>> topLevel;
  table.ForEachRecordFromLast([&](RecordIndex index, const ComponentRecord& record) {
    if (StopCheckDue(index) && checkStop) checkStop();
    const ConfigurationId item = interned.ItemId(record);
    if (record.ChildCount() == 0) {
      result.ids[index] = interned.Leaf(item);
    } else {
      grouping.Group(table, index, result, groups);
      result.ids[index] = interned.Inner(item, groups);
      result.groupsAt.emplace_back(index, static_cast<std::uint32_t>(result.groups.size()));
      for (const ChildGroup& group : groups) {
        result.groups.push_back({group.first, group.count});
        result.largestGroup = std::max(result.largestGroup, group.count);
      }
    }
    if (record.Parent == kNoRecord) topLevel.emplace_back(result.ids[index], index);
  });
  std::sort(topLevel.begin(), topLevel.end());
  ChainIdenticalSiblings(topLevel, result.nextIdentical);
  for (std::size_t i = 0; i < topLevel.size(); ++i) {
    if (i > 0 && topLevel[i].first == topLevel[i - 1].first) {
      ++result.topLevel.back().count;
    } else {
      result.topLevel.push_back({topLevel[i].second, 1});
    }
  }
  for (const SiblingGroup& group : result.topLevel) {
    result.largestGroup = std::max(result.largestGroup, group.count);
  }
  return result;
}

// Links the identical siblings again from the identifiers, where their links'
// room was taken for something else.
void ChainIdenticalSiblingsAgain(const ComponentTable& table, Configurations& configurations,
                                 const StopCheck& checkStop) {
  std::fill(configurations.nextIdentical.begin(), configurations.nextIdentical.end(), 0);
  ChildGrouping grouping;
  std::vector<ChildGroup> groups;
  std::vector<std::pair<ConfigurationId, RecordIndex>> topLevel;
  table.ForEachRecord([&](RecordIndex index, const ComponentRecord& record) {
    if (StopCheckDue(index) && checkStop) checkStop();
    if (record.ChildCount() != 0) grouping.Group(table, index, configurations, groups);
    if (record.Parent == kNoRecord) topLevel.emplace_back(configurations.ids[index], index);
  });
  std::sort(topLevel.begin(), topLevel.end());
  ChainIdenticalSiblings(topLevel, configurations.nextIdentical);
}

// Merges identical configurations into the ones that are kept, one merge
// after another as the records come by rising index: slow, but it meets the
// first overflow where folding the records one by one meets it.
class SubtreeMerger {
 public:
  // `checkStop` is called after every kRecordsPerCheck records absorbed.
  SubtreeMerger(ComponentTable& table, const Configurations& configurations,
                const StopCheck& checkStop)
      : table_(table), ids_(configurations.ids), checkStop_(checkStop) {}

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
      if (StopCheckDue(++absorbed_) && checkStop_) checkStop_();
      ComponentRecord& into = table_[kept];
      ComponentRecord& from = table_[absorbed];
      from.Merged = true;
      const std::int32_t total = into.TotalQuantity + from.TotalQuantity;
      if (total > INT16_MAX) {
        CheckedInt16(total, "the total quantity of " + RecordForMessage(table_, kept));
      }
      into.TotalQuantity = static_cast<std::int16_t>(total);
      if (into.ChildCount() == 0) continue;  // most records absorbed are leaves
      PushChildPairs(kept, absorbed);
    }
  }

 private:
  // Pushes the pairs of the children of `kept` and `absorbed` so that the
  // first child of `kept` is taken next.
  void PushChildPairs(RecordIndex kept, RecordIndex absorbed) {
    const auto listed = [&](RecordIndex parent, std::vector<RecordIndex>& out) {
      const ComponentTable::ChildList children = table_.Children(parent);
      out.assign(children.begin(), children.end());
    };
    listed(kept, into_);
    listed(absorbed, from_);
    const std::size_t count = into_.size();
    bool sameOrder = true;
    for (std::size_t i = 0; i < count && sameOrder; ++i) {
      sameOrder = ids_[into_[i]] == ids_[from_[i]];
    }
    if (!sameOrder) {
      // Equal configurations in different orders: sorting both lists by
      // (configuration, position) lines up the k-th of each configuration.
      const auto byConfiguration = [&](const std::vector<RecordIndex>& children,
                                       std::vector<std::pair<ConfigurationId, std::size_t>>& out) {
        out.clear();
        for (std::size_t i = 0; i < children.size(); ++i) out.emplace_back(ids_[children[i]], i);
        std::sort(out.begin(), out.end());
      };
      byConfiguration(into_, sortedInto_);
      byConfiguration(from_, sortedFrom_);
      partner_.resize(count);
      for (std::size_t k = 0; k < count; ++k) {
        partner_[sortedInto_[k].second] = from_[sortedFrom_[k].second];
      }
      from_.swap(partner_);
    }
    for (std::size_t i = count; i-- > 0;) pairs_.emplace_back(into_[i], from_[i]);
  }

  ComponentTable& table_;
  const std::vector<ConfigurationId>& ids_;
  const StopCheck& checkStop_;
  std::int64_t absorbed_ = 0;
  std::vector<std::pair<RecordIndex, RecordIndex>> pairs_;
  std::vector<RecordIndex> into_;
  std::vector<RecordIndex> from_;
  std::vector<std::pair<ConfigurationId, std::size_t>> sortedInto_;
  std::vector<std::pair<ConfigurationId, std::size_t>> sortedFrom_;
  std::vector<RecordIndex> partner_;
};

// Merges one merge after another (see SubtreeMerger); needs the identifiers
// and the chains of `configurations` only.
void MergeOneByOne(ComponentTable& table, const Configurations& configurations,
                   const StopCheck& checkStop) {
  const std::vector<RecordIndex>& nextIdentical = configurations.nextIdentical;
  SubtreeMerger merger(table, configurations, checkStop);
  // By rising index, so that a record meets its siblings only after its
  // ancestors have absorbed theirs (and with them the records below). A record
  // without an identical sibling keeps its ConfigurationQuantity of 1.
  for (RecordIndex keep = 1; keep <= table.RecordCount(); ++keep) {
    if (StopCheckDue(keep) && checkStop) checkStop();
    if (nextIdentical[keep] == 0 || table[keep].Merged) continue;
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

// Merges all at once, by what every record folds into in the end: a child of
// a kept record folds into the first of its identical siblings, and a child of
// an absorbed record into the first child of the same configuration of the
// kept record that its parent folds into. A kept record's TotalQuantity is
// then the sum over the records that fold into it, which the merges one by one
// reach step by step; its ConfigurationQuantity is the size of its group.
// Every group's count must fit (see largestGroup). Changes nothing in the
// table and returns false where a total would not fit (or a total to add is
// negative, so that a sum on the way could pass the limit that the last one
// keeps to): the merges one by one then tell where. Takes the room of the
// chains of identical siblings and leaves the identifiers as they were.
bool MergeAtOnce(ComponentTable& table, Configurations& configurations,
                 const StopCheck& checkStop) {
  std::int64_t visited = 0;
  const auto visit = [&] {
    if (StopCheckDue(++visited) && checkStop) checkStop();
  };
  // A chain's link is done with once it is followed: its room holds what the
  // record folds into.
  std::vector<RecordIndex>& foldsInto = configurations.nextIdentical;
  // Only the first record of a group of a kept parent (or of the top level)
  // stays, so the sums are kept by group: those of the top level, then those
  // of `groups`.
  const std::size_t topGroups = configurations.topLevel.size();
  std::vector<std::int32_t> totals(topGroups + configurations.groups.size(), 0);
  const auto fold = [&](const SiblingGroup& group, RecordIndex into, std::int32_t& sum) {
    for (RecordIndex sibling = group.first; sibling != 0;) {
      visit();
      const std::int16_t total = table[sibling].TotalQuantity;
      sum += total;
      if (total < 0 || sum > INT16_MAX) return false;
      sibling = std::exchange(foldsInto[sibling], into);
    }
    return true;
  };
  for (std::size_t k = 0; k < topGroups; ++k) {
    const SiblingGroup& group = configurations.topLevel[k];
    if (!fold(group, group.first, totals[k])) return false;
  }
  // Parents by rising index, so that each parent's own fold is known.
  for (std::size_t entry = configurations.groupsAt.size(); entry-- > 0;) {
    const RecordIndex parent = configurations.groupsAt[entry].first;
    const RecordIndex kept = foldsInto[parent];
    const std::span<const SiblingGroup> groups = configurations.GroupsOfEntry(entry);
    const std::size_t partners =
        configurations.groupsAt[kept == parent ? entry : configurations.EntryOf(kept)].second;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const RecordIndex into = configurations.groups[partners + k].first;
      if (!fold(groups[k], into, totals[topGroups + partners + k])) return false;
    }
  }
  table.ForEachRecord([&](RecordIndex index, ComponentRecord& record) {
    if (StopCheckDue(index) && checkStop) checkStop();
    if (foldsInto[index] != index) record.Merged = true;
  });
  // The records that stay are the first of each group of the records that stay.
  const auto keepGroups = [&](std::span<const SiblingGroup> groups, std::size_t firstTotal) {
    for (std::size_t k = 0; k < groups.size(); ++k) {
      ComponentRecord& kept = table[groups[k].first];
      kept.TotalQuantity = static_cast<std::int16_t>(totals[firstTotal + k]);
      if (groups[k].count > 1)
        kept.ConfigurationQuantity = static_cast<std::int16_t>(groups[k].count);
    }
  };
  keepGroups(configurations.topLevel, 0);
  for (std::size_t entry = 0; entry < configurations.groupsAt.size(); ++entry) {
    const RecordIndex parent = configurations.groupsAt[entry].first;
    if (foldsInto[parent] == parent) {
      keepGroups(configurations.GroupsOfEntry(entry),
                 topGroups + configurations.groupsAt[entry].second);
    }
  }
  return true;
}

}  // namespace

void MergeIdenticalConfigurations(ComponentTable& table, const StopCheck& checkStop) {
  Configurations configurations = IdentifyConfigurations(table, checkStop);
  if (configurations.largestGroup <= INT16_MAX) {
    if (MergeAtOnce(table, configurations, checkStop)) return;
    // A total would not fit: the at-once merge has spent the chains.
    ChainIdenticalSiblingsAgain(table, configurations, checkStop);
  }
  MergeOneByOne(table, configurations, checkStop);
}

}  // namespace crg
