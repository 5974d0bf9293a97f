#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harvest/automation.h"

namespace crg::automation {
namespace {

// An object that the values below refer to.
class Thing final : public Object {
 public:
  std::string TypeName() const override { return "Test.Thing"; }
  Variant Invoke(std::string_view member, CallKind, std::span<const Variant>) override {
    throw UnknownMember(*this, member);
  }
};

// Texts on either side of every length at which a value stores its text
// another way: none, a few bytes, a word or two, the longest held in the
// value itself and longer ones in a block of their own; one holds a NUL.
std::vector<std::string> TextsOfEveryLength() {
  std::vector<std::string> texts;
  for (const std::size_t size : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 200}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (i * 7 + size) % 26);
    texts.push_back(text);
  }
  texts.push_back(std::string("nul\0inside", 10));
  texts.push_back("Ümlaut, 日本");
  return texts;
}

TEST(VariantTest, ATextKeepsItsCharactersThroughCopiesMovesAndAssignments) {
  for (const std::string& text : TextsOfEveryLength()) {
    SCOPED_TRACE("a text of " + std::to_string(text.size()) + " bytes");
    std::string source = text;
    Variant value(std::string_view{source});
    source.assign(source.size(), '#');  // the value holds a copy of its own
    ASSERT_TRUE(value.is(Variant::Kind::Text));
    EXPECT_EQ(value.AsText(), text);

    const Variant copy = value;
    Variant moved = std::move(value);
    EXPECT_EQ(copy.AsText(), text);
    EXPECT_EQ(moved.AsText(), text);
    EXPECT_EQ(copy, moved);

    Variant assigned(std::int32_t{7});
    assigned = copy;
    EXPECT_EQ(assigned.AsText(), text);
    Variant overwritten(std::string(300, 'x'));  // a long text gives way to the new one
    overwritten = std::move(moved);
    EXPECT_EQ(overwritten.AsText(), text);
    const Variant& itself = overwritten;
    overwritten = itself;
    EXPECT_EQ(overwritten.AsText(), text);
    EXPECT_EQ(Variant(text), copy);
    EXPECT_EQ(Variant(text.c_str()).AsText(), std::string(text.c_str()));
  }
}

TEST(VariantTest, EqualValuesAreOfOneKindAndHoldEqualValues) {
  const ObjectRef thing = std::make_shared<Thing>();
  std::int32_t target = 5;
  const std::vector<Variant> values{Variant(),
                                    Variant(Null{}),
                                    Variant(false),
                                    Variant(true),
                                    Variant(std::int16_t{1}),
                                    Variant(std::int32_t{1}),
                                    Variant(1.0),
                                    Variant("1"),
                                    Variant(std::string(30, '1')),
                                    Variant(thing),
                                    Variant(ObjectRef(std::make_shared<Thing>())),
                                    Variant(ObjectRef()),
                                    Variant(Int32Ref{&target})};
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      EXPECT_EQ(values[i] == values[j], i == j) << "values " << i << " and " << j;
    }
    EXPECT_EQ(Variant(values[i]), values[i]) << "a copy of value " << i;
  }
  EXPECT_EQ(Variant(Int32Ref{&target}), values.back());
  EXPECT_EQ(Variant(thing), values[9]);
}

TEST(VariantTest, AnObjectReferenceKeepsItsObjectAliveUntilTheLastValueEnds) {
  std::weak_ptr<Object> watched;
  Variant kept;
  {
    ObjectRef thing = std::make_shared<Thing>();
    watched = thing;
    Variant value(std::move(thing));
    Variant copy = value;
    kept = std::move(value);
    EXPECT_EQ(watched.use_count(), 2);
    EXPECT_TRUE(value.is(Variant::Kind::Empty));  // moved from
    copy = Variant("text");                       // lets its reference go
    EXPECT_EQ(watched.use_count(), 1);
  }
  EXPECT_FALSE(watched.expired());
  EXPECT_EQ(kept.AsObject().get(), watched.lock().get());

  const ObjectRef taken = kept.TakeObject();
  EXPECT_TRUE(kept.is(Variant::Kind::Object));
  EXPECT_EQ(kept.AsObject(), nullptr);
  EXPECT_EQ(taken.get(), watched.lock().get());
}

// An object that owns a value of its own.
class Holder final : public Object {
 public:
  std::string TypeName() const override { return "Test.Holder"; }
  Variant Invoke(std::string_view member, CallKind, std::span<const Variant>) override {
    throw UnknownMember(*this, member);
  }
  Variant held;
};

// A value moved into one that holds the last reference to the object owning
// it arrives whole: the object, and with it the value moved from, ends only
// after the move. Moved into itself, a value stays as it was.
TEST(VariantTest, AValueMovedIntoTheLastReferenceToItsOwnerArrivesWhole) {
  const std::string text(64, 't');
  std::weak_ptr<Object> watched;
  Variant received;
  for (const bool heldText : {true, false}) {
    SCOPED_TRACE(heldText ? "a long text" : "an object");
    auto holder = std::make_shared<Holder>();
    auto inner = std::make_shared<Thing>();
    watched = inner;
    holder->held = heldText ? Variant(text) : Variant(ObjectRef(std::move(inner)));
    Variant& source = holder->held;
    received = Variant(ObjectRef(std::move(holder)));
    received = std::move(source);
    if (heldText) {
      ASSERT_TRUE(received.is(Variant::Kind::Text));
      EXPECT_EQ(received.AsText(), text);
    } else {
      ASSERT_TRUE(received.is(Variant::Kind::Object));
      EXPECT_EQ(received.AsObject().get(), watched.lock().get());
      EXPECT_EQ(watched.use_count(), 1);
    }
  }

  for (Variant value : {Variant(text), Variant("short"), Variant(std::int32_t{3}),
                        Variant(ObjectRef(std::make_shared<Thing>()))}) {
    const Variant before = value;
    Variant& same = value;
    value = std::move(same);
    EXPECT_EQ(value, before);
  }
}

TEST(VariantTest, AValueOfAnotherKindFailsToReadNamingBoth) {
  const auto mismatch = [](const std::function<void()>& read) -> std::string {
    try {
      read();
    } catch (const Error& e) {
      return e.what();
    }
    return "(read)";
  };
  EXPECT_EQ(mismatch([] { (void)Variant("3").AsInt32(); }),
            "Type mismatch: expected a 32-bit integer, got a text");
  EXPECT_EQ(mismatch([] { (void)Variant(std::int16_t{3}).AsText(); }),
            "Type mismatch: expected a text, got a 16-bit integer");
  EXPECT_EQ(mismatch([] { (void)Variant().AsObject(); }),
            "Type mismatch: expected an object reference, got an empty value");
  EXPECT_EQ(Variant(std::int16_t{-3}).AsInt16(), -3);
  EXPECT_EQ(Variant(std::int32_t{-70000}).AsInt32(), -70000);
  EXPECT_EQ(Variant(2.5).AsDouble(), 2.5);
  EXPECT_TRUE(Variant(true).AsBoolean());
}

}  // namespace
}  // namespace crg::automation
