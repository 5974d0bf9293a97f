// The COM backend against a server that nobody here wrote: the system's own
// "Scripting.Dictionary", reached by ProgID and driven by member name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <array>

#include "harvest/automation.h"
#include "harvest/com/apartment.h"

namespace crg::automation {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

constexpr const char* kDictionary = "Scripting.Dictionary";

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "the call did not fail";
  return {};
}

// Whether COM was shut down on this thread: initialising it anew then starts it
// (S_OK) rather than adding to a running one (S_FALSE). Leaves COM as it was.
bool ComIsShutDown() {
  const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) ::CoUninitialize();
  return hr == S_OK;
}

class ComDictionaryTest : public ::testing::Test {
 protected:
  ComApartment apartment_;
};

TEST_F(ComDictionaryTest, MethodsAndPropertiesTravelByName) {
  const ObjectRef dictionary = CreateObject(kDictionary);
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary->TypeName(), kDictionary);

  const std::array<Variant, 2> first{Variant(std::int32_t{7}), Variant("sieben")};
  CallMethod(*dictionary, "Add", first);
  const std::array<Variant, 2> second{Variant("Grüße"), Variant(std::int16_t{-12})};
  CallMethod(*dictionary, "Add", second);
  EXPECT_EQ(GetProperty(*dictionary, "Count"), Variant(std::int32_t{2}));

  const std::array<Variant, 1> key{Variant("Grüße")};
  EXPECT_EQ(CallMethod(*dictionary, "Exists", key), Variant(true));
  // Text goes out and comes back as UTF-8, non-ASCII intact.
  EXPECT_EQ(GetProperty(*dictionary, "Item", key), Variant(std::int16_t{-12}));
}

TEST_F(ComDictionaryTest, DefaultMemberTakesAnIndexByReference) {
  const ObjectRef dictionary = CreateObject(kDictionary);
  const std::array<Variant, 2> entry{Variant(std::int32_t{3}), Variant("drei")};
  CallMethod(*dictionary, "Add", entry);

  std::int32_t index = 3;
  const std::array<Variant, 1> byRef{Variant(Int32Ref{&index})};
  EXPECT_EQ(GetDefault(*dictionary, byRef), Variant("drei"));
  EXPECT_EQ(index, 3);
}

TEST_F(ComDictionaryTest, PropertyPutPassesTheNewValue) {
  const ObjectRef dictionary = CreateObject(kDictionary);
  PutProperty(*dictionary, "CompareMode", Variant(std::int32_t{1}));  // text compare
  EXPECT_EQ(GetProperty(*dictionary, "CompareMode"), Variant(std::int32_t{1}));

  // Item set with its key: the value is the last argument.
  const std::array<Variant, 2> keyAndValue{Variant("a"), Variant(2.5)};
  dictionary->Invoke("Item", CallKind::PropertyPut, keyAndValue);
  const std::array<Variant, 1> key{Variant("A")};  // text compare: same key
  EXPECT_EQ(GetProperty(*dictionary, "Item", key), Variant(2.5));
}

TEST_F(ComDictionaryTest, ErrorsNameTheObjectAndTheMember) {
  const ObjectRef dictionary = CreateObject(kDictionary);
  EXPECT_EQ(ErrorOf([&] { GetProperty(*dictionary, "Colour"); }),
            "Scripting.Dictionary has no member 'Colour'");

  // A method that fails on the server: a key added twice.
  const std::array<Variant, 2> entry{Variant("k"), Variant("v")};
  CallMethod(*dictionary, "Add", entry);
  EXPECT_THAT(ErrorOf([&] { CallMethod(*dictionary, "Add", entry); }),
              AllOf(HasSubstr("Scripting.Dictionary"), HasSubstr("calling 'Add' failed"),
                    HasSubstr("0x800A01C9")));

  // An array has no text and no kind of ours.
  EXPECT_THAT(ErrorOf([&] { CallMethod(*dictionary, "Keys"); }),
              AllOf(HasSubstr("'Keys' returned a value of type 0x200C"),
                    HasSubstr("cannot be converted to text")));

  EXPECT_EQ(ErrorOf([] { CreateObject("Crg.NoSuchServer"); }),
            "Cannot create the automation object \"Crg.NoSuchServer\": no application is "
            "registered under this name on this machine");
}

TEST(ComApartmentTest, ComEndsWithTheApartmentOnceItsObjectsAreReleased) {
  {
    ComApartment apartment;
    const ObjectRef dictionary = CreateObject(kDictionary);
    EXPECT_EQ(GetProperty(*dictionary, "Count"), Variant(std::int32_t{0}));
    EXPECT_FALSE(ComIsShutDown());
  }
  EXPECT_TRUE(ComIsShutDown());
}

// An object kept beyond its apartment is a fault of the program, but not a
// crash: COM runs on until the object has released its server.
TEST(ComApartmentTest, ObjectKeptBeyondTheApartmentIsReleasedWhileComRuns) {
  ObjectRef dictionary;
  {
    ComApartment apartment;
    dictionary = CreateObject(kDictionary);
  }
  EXPECT_FALSE(ComIsShutDown());
  const std::array<Variant, 2> entry{Variant("k"), Variant("v")};
  CallMethod(*dictionary, "Add", entry);
  EXPECT_EQ(GetProperty(*dictionary, "Count"), Variant(std::int32_t{1}));
  dictionary.reset();
  EXPECT_TRUE(ComIsShutDown());
}

TEST(ComApartmentTest, CreateObjectWithoutAnApartmentFails) {
  EXPECT_EQ(ErrorOf([] { CreateObject(kDictionary); }),
            "OLE Automation is not started on this thread: a COM apartment must be made first");
}

}  // namespace
}  // namespace crg::automation
