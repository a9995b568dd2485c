// The combo box's list semantics on their own: sorted and positional
// insertion, the wrapping prefix search, selection and the edit field.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"

namespace sonalt {
namespace {

using Items = std::vector<std::string>;

// The main dialog's twelve rates, inserted by position: numeric order, which
// is not text order.
const Items kRates = {"8000",  "11025", "16000", "22050", "32000", "37800",
                      "44100", "48000", "64000", "88200", "96000", "192000"};

ControlTemplate ComboTemplate(bool sorted) {
  ControlTemplate t;
  t.id = 1007;
  t.kind = ControlKind::ComboBox;
  t.style = sorted ? ControlStyle::Sorted : ControlStyle::None;
  return t;
}

void InsertAll(ComboBox& combo, const Items& items) {
  for (const std::string& item : items) ASSERT_GE(combo.InsertString(-1, item), 0);
}

struct AddRow {
  const char* name;
  bool sorted;
  Items start;  // inserted by position first
  Items added;  // then each with AddString
  Items expected;
  int lastIndex;  // AddString's result for the last added item
};

void PrintTo(const AddRow& row, std::ostream* os) { *os << row.name; }

class ComboAddString : public testing::TestWithParam<AddRow> {};

TEST_P(ComboAddString, PutsItemsWhereTheListExpectsThem) {
  const AddRow& row = GetParam();
  ComboBox combo(ComboTemplate(row.sorted));
  InsertAll(combo, row.start);
  int last = CB_ERR;
  for (const std::string& item : row.added) last = combo.AddString(item);
  EXPECT_EQ(combo.Items(), row.expected);
  EXPECT_EQ(last, row.lastIndex);
  EXPECT_EQ(combo.GetCount(), static_cast<int>(row.expected.size()));
}

Items With(Items base, int at, const std::string& item) {
  base.insert(base.begin() + at, item);
  return base;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ComboAddString,
    testing::Values(
        AddRow{"SortedIgnoresCase", true, {}, {"b", "A", "c", "B"}, {"A", "b", "B", "c"}, 2},
        AddRow{"EqualTextsKeepTheirOrder", true, {}, {"abc", "ABC", "Abc"}, {"abc", "ABC", "Abc"}, 2},
        AddRow{"ShorterPrefixFirst", true, {}, {"4410", "44100", "441"}, {"441", "4410", "44100"}, 0},
        // "8000" already sorts after "12000": the scan stops at the top.
        AddRow{"RateBeforeFirstGreater", true, kRates, {"12000"}, With(kRates, 0, "12000"), 0},
        // Every item up to "96000" sorts at or before "9"; "96000" is the first after it.
        AddRow{"RateNineBeforeNinetySix", true, kRates, {"9"}, With(kRates, 10, "9"), 10},
        AddRow{"UnsortedAppends", false, {"b"}, {"a", "C"}, {"b", "a", "C"}, 2}),
    [](const testing::TestParamInfo<AddRow>& row) { return std::string(row.param.name); });

TEST(ComboInsertString, StaysAtItsPositionEvenWhenSorted) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, {"a", "b", "c"});
  EXPECT_EQ(combo.InsertString(1, "zzz"), 1);
  EXPECT_EQ(combo.InsertString(4, "end"), 4);  // one past the end appends
  EXPECT_EQ(combo.InsertString(-1, "0"), 5);
  EXPECT_EQ(combo.Items(), (Items{"a", "zzz", "b", "c", "end", "0"}));
  EXPECT_EQ(combo.InsertString(7, "x"), CB_ERR);
  EXPECT_EQ(combo.InsertString(-2, "x"), CB_ERR);
  EXPECT_EQ(combo.GetCount(), 6);
}

TEST(ComboInsertString, SelectionFollowsItsItem) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, {"a", "b", "c"});
  combo.SetCurSel(1);
  combo.InsertString(0, "first");
  EXPECT_EQ(combo.GetCurSel(), 2);
  combo.AddString("A");  // sorts after "a" at 2, ahead of the selected "b"
  EXPECT_EQ(combo.GetCurSel(), 3);
  EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "b");
}

struct FindRow {
  int start;
  const char* text;
  int expected;
};

TEST(ComboFindString, SearchesAfterStartAndWrapsRoundTheWholeList) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, kRates);
  constexpr std::array<FindRow, 12> rows = {{
      {-1, "44", 6},
      {6, "44", 6},  // the start item itself is tried last
      {-1, "1", 1},
      {1, "1", 2},
      {2, "1", 11},
      {11, "1", 1},  // wraps to the top
      {-1, "800", 0},
      {-1, "4410", 6},
      {-1, "9", 10},
      {-1, "5", CB_ERR},
      {-1, "441000", CB_ERR},  // longer than every item
      {99, "8", 0},            // a start past the end searches from the top
  }};
  for (const FindRow& row : rows) {
    SCOPED_TRACE(std::string("start ") + std::to_string(row.start) + " text " + row.text);
    EXPECT_EQ(combo.FindString(row.start, row.text), row.expected);
  }
}

TEST(ComboFindString, IgnoresLetterCaseOfAsciiOnly) {
  ComboBox combo(ComboTemplate(false));
  InsertAll(combo, {"Alpha", "beta", "GAMMA", "ÄRGER", "äsche"});
  EXPECT_EQ(combo.FindString(-1, "ga"), 2);
  EXPECT_EQ(combo.FindString(-1, "BETA"), 1);
  EXPECT_EQ(combo.FindString(0, "a"), 0);  // wraps back to the start item
  EXPECT_EQ(combo.FindStringExact(-1, "gamma"), 2);
  EXPECT_EQ(combo.FindStringExact(-1, "gam"), CB_ERR);
  // Bytes of multi-byte characters are never folded.
  EXPECT_EQ(combo.FindString(-1, "äR"), CB_ERR);
  EXPECT_EQ(combo.FindString(-1, "Är"), 3);
  EXPECT_EQ(ComboBox(ComboTemplate(false)).FindString(-1, "a"), CB_ERR);
}

TEST(ComboSelectString, CopiesTheFoundItemIntoTheField) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, kRates);
  combo.SetWindowText("typed");
  EXPECT_EQ(combo.SelectString(-1, "441"), 6);
  EXPECT_EQ(combo.GetCurSel(), 6);
  EXPECT_EQ(combo.GetWindowText(), "44100");

  combo.SetWindowText("4");
  EXPECT_EQ(combo.SelectString(-1, "5"), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), 6);
  EXPECT_EQ(combo.GetWindowText(), "4");
}

TEST(ComboSelectString, FromAStartIndexSkipsEarlierPrefixes) {
  ComboBox combo(ComboTemplate(false));
  InsertAll(combo, {"4410", "44100"});
  EXPECT_EQ(combo.SelectString(0, "4410"), 1);
  EXPECT_EQ(combo.GetWindowText(), "44100");
}

TEST(ComboSetCurSel, CopiesTheItemOrClearsSelectionAndField) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, kRates);
  EXPECT_EQ(combo.SetCurSel(3), 3);
  EXPECT_EQ(combo.GetWindowText(), "22050");
  EXPECT_EQ(combo.SetCurSel(12), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  EXPECT_EQ(combo.GetWindowText(), "");
  combo.SetCurSel(0);
  EXPECT_EQ(combo.SetCurSel(-1), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  EXPECT_EQ(combo.GetWindowText(), "");
}

TEST(ComboItemText, OutOfRangeGivesNothing) {
  ComboBox combo(ComboTemplate(true));
  InsertAll(combo, {"8000", "192000"});
  EXPECT_EQ(combo.GetLBText(1), "192000");
  EXPECT_EQ(combo.GetLBText(2), std::nullopt);
  EXPECT_EQ(combo.GetLBText(-1), std::nullopt);
}

class Recorder : public ControlObserver {
 public:
  void OnControlChanged(Control&, ControlChange change) override { changes.push_back(change); }
  std::vector<ControlChange> changes;
};

TEST(ComboObserver, SeesEveryRealChangeOnlyOnce) {
  ComboBox combo(ComboTemplate(true));
  Recorder recorder;
  combo.AddObserver(&recorder);
  combo.AddString("8000");
  combo.SetCurSel(0);
  combo.SetCurSel(0);          // no change
  combo.SetWindowText("8000");  // no change
  combo.EnableWindow(false);
  combo.SetCurSel(-1);
  combo.RemoveObserver(&recorder);
  combo.AddString("x");
  EXPECT_EQ(recorder.changes,
            (std::vector<ControlChange>{ControlChange::Items, ControlChange::Selection, ControlChange::Text,
                                        ControlChange::Enabled, ControlChange::Selection, ControlChange::Text}));
}

// The indexes that keep long lists fast must give what the plain rules give:
// a model list with a linear scan for the sorted place and the wrapping
// search, driven through random inserts and searches over texts that are
// prefixes of each other and differ in letter case.
TEST(ComboLongList, IndexedAnswersMatchThePlainScan) {
  std::mt19937 random(7);
  const std::array<std::string_view, 10> kPieces = {"1", "10", "100", "a", "A", "ab", "AB", "b", "", "\xE3\x81\x82"};
  auto randomText = [&] {
    std::string text;
    for (int n = static_cast<int>(random() % 3); n >= 0; --n) text += kPieces[random() % kPieces.size()];
    return text;
  };
  auto fold = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  auto modelSearch = [&](const Items& model, int start, const std::string& wanted, bool exact) {
    const int count = static_cast<int>(model.size());
    if (count == 0) return CB_ERR;
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int step = 0; step < count; ++step) {
      const int i = (first + step) % count;
      const std::string item = fold(model[static_cast<std::size_t>(i)]);
      if (exact ? item == fold(wanted) : item.starts_with(fold(wanted))) return i;
    }
    return CB_ERR;
  };

  ComboBox combo(ComboTemplate(true));
  Items model;
  InsertAll(combo, kRates);
  model = kRates;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::string text = randomText();
    switch (random() % 5) {
      case 0:
      case 1: {
        std::size_t at = 0;
        while (at < model.size() && fold(model[at]) <= fold(text)) ++at;
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), text);
        ASSERT_EQ(combo.AddString(text), static_cast<int>(at));
        break;
      }
      case 2: {
        const int at = static_cast<int>(random() % (model.size() + 1));
        model.insert(model.begin() + at, text);
        ASSERT_EQ(combo.InsertString(at, text), at);
        break;
      }
      default: {
        // Several searches in a row, as a list being loaded makes them.
        for (int k = 0; k < 3; ++k) {
          const int start = static_cast<int>(random() % (model.size() + 2)) - 1;
          const std::string wanted = k == 0 ? text : randomText();
          ASSERT_EQ(combo.FindString(start, wanted), modelSearch(model, start, wanted, false)) << wanted;
          ASSERT_EQ(combo.FindStringExact(start, wanted), modelSearch(model, start, wanted, true)) << wanted;
        }
        break;
      }
    }
    ASSERT_EQ(combo.Items(), model);
  }
}

}  // namespace
}  // namespace sonalt
