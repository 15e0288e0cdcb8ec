// The names --form and data-set configs take for the image forms.

#include <gtest/gtest.h>

#include <string>

#include "cli/cmd_stack.h"
#include "dataset/config.h"
#include "image/form_traits.h"

namespace morvane {
namespace {

// Every form of the selection by its name and its number; the maps are no form --form takes.
TEST(FormNames, StackTakesEachSelectableFormByNameAndNumber) {
  int selectable = 0;
  for (const FormTraits& f : kFormTable) {
    if (!f.selectable) continue;
    ++selectable;
    for (const std::string& text : {std::string(f.cliName), std::to_string(f.id)}) {
      int form = 0;
      EXPECT_FALSE(cli::ParseImageForm(text, form)) << text;
      EXPECT_EQ(form, f.id) << text;
    }
  }
  EXPECT_EQ(selectable, 6);
  for (const char* text : {"maps", "7", "0", "Plain", "plain ", "12", ""}) {
    int form = 0;
    const cli::Problem p = cli::ParseImageForm(text, form);
    ASSERT_TRUE(p) << text;
    EXPECT_EQ(*p,
              "--form must be plain, grad-a1a2, cell, grad-a1noise, grad-a1tau1, striped or "
              "1..6, not '" +
                  std::string(text) + "'");
  }
}

// A config names every form, the maps too; by number only the six.
TEST(FormNames, ConfigTakesEveryFormByNameAndTheSixByNumber) {
  auto formOf = [](const std::string& value, int& form) {
    dataset::DatasetConfig c;
    std::string problem;
    if (dataset::ParseDatasetConfig(R"({"imageSize": 8, "bins": 32, "form": )" + value + "}", {}, c,
                                    &problem) != 0) {
      return false;
    }
    dataset::Item item;
    if (dataset::MakeItem(c, 1, 0, item, &problem) != 0) return false;
    form = item.form;
    return true;
  };
  for (const FormTraits& f : kFormTable) {
    int form = 0;
    ASSERT_TRUE(formOf('"' + std::string(f.cliName) + '"', form)) << f.cliName;
    EXPECT_EQ(form, f.id) << f.cliName;
    form = 0;
    ASSERT_TRUE(formOf(R"({"choice": [")" + std::string(f.cliName) + R"("]})", form));
    EXPECT_EQ(form, f.id) << f.cliName;
    if (f.selectable) {
      form = 0;
      ASSERT_TRUE(formOf(std::to_string(f.id), form)) << f.id;
      EXPECT_EQ(form, f.id);
    }
  }
  int form = 0;
  EXPECT_FALSE(formOf(std::to_string(kFormFromMaps), form));
  EXPECT_FALSE(formOf("0", form));
  EXPECT_FALSE(formOf(R"("Cell Image")", form));
}

}  // namespace
}  // namespace morvane
