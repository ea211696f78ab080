/*
 * Builds Variant values from each kind of source, then checks the type tag, the empty, null and
 * object queries, and the conversions to bool, number and text. Object access reports a wrong type
 * by returning a null pointer, while the conversions raise an error. Successful and failing
 * conversions are kept in separate tests.
 */
#include "quorl/frame/variant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/error_assert.h"

namespace quorl {
namespace {

struct Widget : Object {
  const char* ClassName() const override { return "Widget"; }
};
struct Gadget : Object {
  const char* ClassName() const override { return "Gadget"; }
};

TEST(VariantTest, EachValueHasItsType) {
  using T = Variant::Type;
  EXPECT_EQ(Variant().type(), T::Empty);
  EXPECT_EQ(Variant::Null().type(), T::Null);
  EXPECT_EQ(Variant(true).type(), T::Boolean);
  // Only int16_t gives Integer; a plain int becomes Long even when its value is as small as 3.
  EXPECT_EQ(Variant(int16_t{3}).type(), T::Integer);
  EXPECT_EQ(Variant(3).type(), T::Long);
  EXPECT_EQ(Variant(3L).type(), T::Long);
  EXPECT_EQ(Variant(2.5).type(), T::Double);
  EXPECT_EQ(Variant(Date(1.0)).type(), T::Date);
  EXPECT_EQ(Variant("x").type(), T::String);
  EXPECT_EQ(Variant(std::string("x")).type(), T::String);
  EXPECT_EQ(Variant(nullptr).type(), T::Object);
  EXPECT_EQ(Variant(std::make_shared<Widget>()).type(), T::Object);
  // 1L << 40 is 1099511627776, which does not fit a 32-bit Long, so constructing the value already
  // raises. The test needs a platform whose long has 64 bits.
  EXPECT_QUORL_ERROR(Variant(1L << 40), errc::kOverflow, "Quorl", "Overflow: 1099511627776");
}

TEST(VariantTest, NullNothingAndEmptyAreDistinct) {
  Variant empty, null = Variant::Null(), nothing(nullptr), widget(std::make_shared<Widget>());
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.IsNull() || empty.IsObject() || empty.IsNothing());
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(null.IsEmpty() || null.IsObject() || null.IsNothing());
  EXPECT_TRUE(nothing.IsObject() && nothing.IsNothing());
  EXPECT_FALSE(nothing.IsNull());
  EXPECT_TRUE(widget.IsObject());
  EXPECT_FALSE(widget.IsNothing());
  // A typed but empty shared_ptr counts as Nothing, just like nullptr.
  EXPECT_TRUE(Variant(std::shared_ptr<Widget>()).IsNothing());
}

TEST(VariantTest, ObjectAccess) {
  auto w = std::make_shared<Widget>();
  Variant v(w);
  EXPECT_EQ(v.AsObject().get(), w.get());
  EXPECT_EQ(v.As<Widget>(), w);
  EXPECT_EQ(v.As<Gadget>(), nullptr);
  EXPECT_EQ(Variant("text").AsObject(), nullptr);
  EXPECT_EQ(Variant::Null().As<Widget>(), nullptr);
}

TEST(VariantTest, ConversionsFollowTheAutomationRules) {
  EXPECT_FALSE(Variant().ToBool());
  EXPECT_TRUE(Variant("True").ToBool());
  EXPECT_FALSE(Variant("FALSE").ToBool());
  EXPECT_TRUE(Variant("2").ToBool());
  EXPECT_FALSE(Variant(int16_t{0}).ToBool());
  // Any nonzero number is true. The value is not rounded to an integer first, or 0.1 would give
  // false.
  EXPECT_TRUE(Variant(0.1).ToBool());

  EXPECT_EQ(Variant().ToInteger(), 0);
  EXPECT_EQ(Variant(true).ToInteger(), -1);
  // Halves round to the even neighbour: 2.5 gives 2, while "3.5" gives 4 and the date 1.5 gives 2.
  // Text and dates go through the same rounding as doubles.
  EXPECT_EQ(Variant(2.5).ToInteger(), 2);
  EXPECT_EQ(Variant("3.5").ToInteger(), 4);
  EXPECT_EQ(Variant(Date(1.5)).ToInteger(), 2);
  EXPECT_EQ(Variant(40000).ToLong(), 40000);
  EXPECT_EQ(Variant(false).ToLong(), 0);
  EXPECT_EQ(Variant("1.5").ToDouble(), 1.5);
  EXPECT_EQ(Variant(Date(2.25)).ToDouble(), 2.25);
  EXPECT_EQ(Variant(int16_t{-7}).ToDouble(), -7.0);

  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant(true).ToText(), "True");
  EXPECT_EQ(Variant(false).ToText(), "False");
  EXPECT_EQ(Variant(int16_t{-5}).ToText(), "-5");
  EXPECT_EQ(Variant(123456).ToText(), "123456");
  EXPECT_EQ(Variant(0.5).ToText(), "0.5");
  EXPECT_EQ(Variant(Date::FromParts(2026, 1, 5)).ToText(), "1/5/2026");
  EXPECT_EQ(Variant("as is ").ToText(), "as is ");
}

TEST(VariantTest, ConversionFailures) {
  EXPECT_QUORL_ERROR(Variant(40000).ToInteger(), errc::kOverflow, "Quorl", "Overflow: 40000");
  EXPECT_QUORL_ERROR(Variant(1e10).ToLong(), errc::kOverflow, "Quorl", "");
  EXPECT_QUORL_ERROR(Variant("yes").ToBool(), errc::kTypeMismatch, "Quorl", "Type mismatch: yes");
  EXPECT_QUORL_ERROR(Variant("abc").ToDouble(), errc::kTypeMismatch, "Quorl", "");
  for (const Variant& v : {Variant::Null(), Variant(nullptr), Variant(std::make_shared<Widget>())}) {
    // Nothing and a real object share one message, so the choice depends on IsNull alone.
    const char* what = v.IsNull() ? "Type mismatch: the null value" : "Type mismatch: an object";
    EXPECT_QUORL_ERROR(v.ToBool(), errc::kTypeMismatch, "Quorl", what);
    EXPECT_QUORL_ERROR(v.ToInteger(), errc::kTypeMismatch, "Quorl", what);
    EXPECT_QUORL_ERROR(v.ToLong(), errc::kTypeMismatch, "Quorl", what);
    EXPECT_QUORL_ERROR(v.ToDouble(), errc::kTypeMismatch, "Quorl", what);
    EXPECT_QUORL_ERROR(v.ToText(), errc::kTypeMismatch, "Quorl", what);
  }
}

}  // namespace
}  // namespace quorl
