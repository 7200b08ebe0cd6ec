// Values of the binding layer: Dictionary order and keys, Array sharing, text round trips.
#include <gtest/gtest.h>

#include "platform/godot/godot.h"
#include "platform/godot/gd_host_helpers.h"
#include "tools/vexlo-host/Host.h"
#include "tools/vexlo-host/SceneSaver.h"
#include "tools/vexlo-host/VariantText.h"

using namespace godot;

namespace vxtest {
namespace {

TEST(GodotVariant, DictionaryKeepsInsertionOrderAndExactKeys) {
    Dictionary d;
    d["z"] = 1;
    d["a"] = 2;
    d[Vector3(1, 2, 3)] = 3;
    d[1] = "int";
    d[1.0] = "float";
    ASSERT_EQ(d.size(), 5);
    EXPECT_EQ((String)host::key_at(d, 0), String("z"));
    EXPECT_EQ((String)host::key_at(d, 1), String("a"));
    EXPECT_EQ((String)d[1], String("int"));
    EXPECT_EQ((String)d[1.0], String("float"));
    EXPECT_EQ((int64_t)d[Vector3(1, 2, 3)], 3);
    EXPECT_FALSE(d.has(Vector3(1, 2, 3.0001f)));
    // A name finds the entry of the same text, whether written as String or StringName.
    EXPECT_EQ((int64_t)d[StringName("a")], 2);
    d[StringName("a")] = 5;
    EXPECT_EQ(d.size(), 5);
    EXPECT_EQ((int64_t)d["a"], 5);
    EXPECT_FALSE(d.has(NodePath("a")));
    d.erase("z");
    EXPECT_EQ((String)host::key_at(d, 0), String("a"));
    EXPECT_EQ((int64_t)d[Vector3(1, 2, 3)], 3);
    Dictionary shared = d;
    shared["new"] = 1;
    EXPECT_TRUE(d.has("new")); // copies share, like the engine's
    EXPECT_FALSE(d.duplicate().id() == d.id());
}

TEST(GodotVariant, HashMapIteratesInInsertionOrder) {
    enum Kind { A = 1, B = 2, C = 1048575 };
    HashMap<Kind, StringName> names;
    names.insert(C, "c");
    names.insert(A, "a");
    names.insert(B, "b");
    names.insert(A, "a2"); // replacing keeps the place
    std::vector<std::string> order;
    for (const KeyValue<Kind, StringName> &kv : names) order.push_back(host::std_utf8(String(kv.value)));
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a2", "b"}));
    ASSERT_NE(names.getptr(B), nullptr);
    EXPECT_EQ(*names.getptr(B), StringName("b"));
    EXPECT_EQ(names.getptr((Kind)4), nullptr);
    EXPECT_TRUE(names.erase(C));
    EXPECT_FALSE(names.erase(C));
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(names.begin()->key, A);
    EXPECT_EQ(names.get(B), StringName("b")); // the index still finds entries after an erase
}

TEST(GodotVariant, ArrayBisectionWithACallableOrder) {
    vexlo_host::HostOptions o;
    o.echo = false;
    vexlo_host::Host host(o);
    Callable less = host::callable_from_function([](const Variant **a, int) -> Variant { return (int64_t)*a[0] < (int64_t)*a[1]; });
    Array a = Array::make(1, 3, 3, 7);
    EXPECT_EQ(a.bsearch_custom(3, less, true), 1);  // before the equal ones
    EXPECT_EQ(a.bsearch_custom(3, less, false), 3); // after them
    EXPECT_EQ(a.bsearch_custom(0, less, true), 0);
    EXPECT_EQ(a.bsearch_custom(9, less, true), 4);
    a.insert(a.bsearch_custom(5, less, true), 5);
    EXPECT_TRUE(a == Array::make(1, 3, 3, 5, 7));
    EXPECT_EQ(a.find(3), 1);
    a.remove_at(1);
    EXPECT_TRUE(a == Array::make(1, 3, 5, 7));
}

TEST(GodotVariant, BasisColumnsAreTheLocalAxes) {
    // A quarter turn counterclockwise about Y (seen from above) takes local Z to world +X.
    Basis quarter(Vector3(0, 1, 0), (real_t)(Math::PI / 2));
    EXPECT_TRUE(quarter.get_column(2).is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE(quarter.get_column(1).is_equal_approx(Vector3(0, 1, 0)));
    // Scale leaves the directions and is read back per axis; orthonormalising removes it.
    Basis scaled = quarter.scaled(Vector3(5, 5, 5));
    EXPECT_TRUE(scaled.get_scale().is_equal_approx(Vector3(5, 5, 5)));
    EXPECT_TRUE(scaled.get_column(2).normalized().is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE(Transform3D(scaled, Vector3()).orthonormalized().basis.get_column(2).is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE(Basis::from_scale(Vector3(1, 2, -3)).get_scale().is_equal_approx(Vector3(-1, -2, -3))); // mirrored
}

TEST(GodotVariant, StringsFormatAndConvert) {
    EXPECT_EQ(String("Encountered error {0} when saving").format(Array::make(7)), String("Encountered error 7 when saving"));
    EXPECT_EQ(vformat("[%s]: %s in %s:%d. %s", "VX_Fail", "init", "src/x", 12, ""), String("[VX_Fail]: init in src/x:12. "));
    EXPECT_EQ(String("Hello").findn("LL"), 2);
    EXPECT_EQ(String::utf8("h\xc3\xa9").length(), 2);
    EXPECT_EQ(std::string(String::utf8("h\xc3\xa9").utf8().get_data()), std::string("h\xc3\xa9"));
    EXPECT_EQ(String("\xe9").length(), 1); // C strings are one character per byte
    EXPECT_EQ(String::num_int64(-9223372036854775807LL - 1), String("-9223372036854775808"));
    EXPECT_EQ(Variant(1.0).stringify(), String("1"));
    EXPECT_EQ(Variant((uint32_t)4294967295u).get_type(), Variant::INT);
    EXPECT_EQ((int64_t)Variant((uint32_t)4294967295u), 4294967295LL);
}

TEST(GodotVariant, TextLiteralsRoundTrip) {
    Dictionary d;
    d["name"] = "Init";
    d["id"] = 1355168291;
    d["pos"] = Vector3(1, -2, 0.5f);
    d["list"] = Array::make(1, 2.5, "x", true);
    Variant back;
    String err;
    ASSERT_TRUE(vexlo_host::parse_variant(vexlo_host::write_variant(d), back, err)) << host::std_utf8(err);
    EXPECT_TRUE(back == Variant(d));
    Transform3D t(Basis(Vector3(0, 1, 0), 0.5f), Vector3(1, 2, 3));
    ASSERT_TRUE(vexlo_host::parse_variant(vexlo_host::write_variant(t), back, err));
    EXPECT_TRUE(((Transform3D)back).origin == t.origin);
    EXPECT_FALSE(vexlo_host::parse_variant("Vector3(1, 2)", back, err));
    EXPECT_FALSE(vexlo_host::parse_variant("{\"a\" 1}", back, err));
}

TEST(GodotVariant, ObjectsInVariantsBecomeNullWhenFreed) {
    vexlo_host::HostOptions o;
    o.echo = false;
    vexlo_host::Host host(o);
    Node *n = memnew(Node);
    Variant v(n);
    EXPECT_EQ((Object *)v, n);
    Callable c(n, "get_name");
    EXPECT_TRUE(c.is_valid());
    memdelete(n);
    EXPECT_EQ((Object *)v, nullptr);
    EXPECT_FALSE(c.is_valid());
    // Ref-counted objects live as long as a Ref or a Variant holds them.
    Variant holder;
    {
        Ref<BoxShape3D> box;
        box.instantiate();
        holder = Variant(box.ptr());
    }
    Ref<BoxShape3D> again = holder;
    ASSERT_TRUE(again.is_valid());
    EXPECT_EQ(again->get_size(), Vector3(1, 1, 1));
}

// Every value form the engine writes reads back as the same value, with the type it had.
TEST(GodotVariant, EveryTextFormRoundTripsWithItsType) {
    PackedColorArray colours;
    colours.push_back(Color(1, 0, 0.5f, 1));
    PackedVector2Array points;
    points.push_back(Vector2(1, 2));
    points.push_back(Vector2(-3, 0.5f));
    PackedInt64Array big;
    big.push_back(1LL << 40);
    const Variant values[] = {
        Variant(Vector2i(3, -4)),
        Variant(Vector3i(1, 2, -3)),
        Variant(Vector4i(1, 2, 3, 4)),
        Variant(Vector4(0.5f, 1, 2, 3)),
        Variant(Rect2(1, 2, 3.5f, 4)),
        Variant(Rect2i(0, 0, 640, 480)),
        Variant(Color(0.25f, 0.5f, 0.75f, 1)),
        Variant(Plane(0, 1, 0, 2)),
        Variant(Quaternion(0, 0, 0, 1)),
        Variant(AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))),
        Variant(Basis(Vector3(0, 1, 0), 0.5f)),
        Variant(colours),
        Variant(points),
        Variant(big),
        Variant(StringName("bus")),
        Variant(NodePath("../Listener")),
        Variant(String("line\nbreak \"quoted\" \\ back")),
    };
    for (const Variant &v : values) {
        String text = vexlo_host::write_variant(v);
        Variant back;
        String err;
        ASSERT_TRUE(vexlo_host::parse_variant(text, back, err)) << host::std_utf8(text) << ": " << host::std_utf8(err);
        EXPECT_EQ(back.get_type(), v.get_type()) << host::std_utf8(text);
        EXPECT_TRUE(back == v) << host::std_utf8(text) << " read back as " << host::std_utf8(back.stringify());
    }
    // Forms only read: a colour without alpha, a \u escape, typed containers.
    struct Case {
        const char *text;
        Variant expected;
    } reads[] = {
        {"Color(1, 0, 0)", Variant(Color(1, 0, 0, 1))},
        {"\"caf\\u00e9\"", Variant(String::utf8("caf\xc3\xa9"))},
        {"Array[int]([1, 2])", Variant(Array::make(1, 2))},
        // The long forms scenes are written with.
        {"NodePath(\"../Hello\")", Variant(NodePath("../Hello"))},
        {"NodePath( \"a/b:c\" )", Variant(NodePath("a/b:c"))},
        {"StringName(\"x\")", Variant(StringName("x"))},
    };
    for (const Case &c : reads) {
        Variant back;
        String err;
        ASSERT_TRUE(vexlo_host::parse_variant(c.text, back, err)) << c.text << ": " << host::std_utf8(err);
        EXPECT_TRUE(back == c.expected) << c.text;
    }
    for (const char *bad : {"Vector2i(1)", "Color(1, 2)", "PackedVector2Array(1, 2, 3)", "Object(, \"a\": 1)", "Array[int](",
                            "NodePath(1)", "NodePath(\"a\"", "NodePath(\"a\", \"b\")", "StringName()"}) {
        Variant back;
        String err;
        EXPECT_FALSE(vexlo_host::parse_variant(bad, back, err)) << bad;
    }
}

TEST(GodotVariant, ComponentsAreWrittenAsTheEngineWritesThem) {
    struct Case {
        Variant value;
        const char *text;
    } cases[] = {
        {Variant(Vector3(10, 4, 10)), "Vector3(10, 4, 10)"},
        {Variant(Transform3D(Basis(), Vector3(0, 1.7f, 0))), "Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1.7, 0)"},
        {Variant(Vector2(-4.37114e-08f, 0.1f)), "Vector2(-4.37114e-08, 0.1)"},
        {Variant(Color(1, 0.5f, 0.25f, 1)), "Color(1, 0.5, 0.25, 1)"},
        {Variant(1.0), "1.0"}, // a float on its own keeps its point
    };
    for (const Case &c : cases) EXPECT_EQ(host::std_utf8(vexlo_host::write_variant(c.value)), std::string(c.text));
}

TEST(GodotVariant, TheGlobalClassCacheReadsAsTheEditorKeepsIt) {
    Array classes;
    std::string err;
    ASSERT_TRUE(vexlo_host::read_global_class_cache(
        "list=Array[Dictionary]([{\n\"base\": &\"Object\",\n\"class\": &\"VX\",\n\"icon\": \"\",\n"
        "\"language\": &\"GDScript\",\n\"path\": \"res://ids.gd\"\n}, {\n\"class\": &\"Other\",\n\"path\": \"res://o.gd\"\n}])\n",
        classes, err))
        << err;
    ASSERT_EQ(classes.size(), 2);
    EXPECT_EQ(String(Dictionary(classes[0])["class"]), String("VX"));
    EXPECT_EQ(String(Dictionary(classes[0])["path"]), String("res://ids.gd"));
    EXPECT_EQ(String(Dictionary(classes[1])["class"]), String("Other"));
    ASSERT_TRUE(vexlo_host::read_global_class_cache("list=Array[Dictionary]([])\n", classes, err)) << err;
    EXPECT_EQ(classes.size(), 0);
    for (const char *bad : {"", "other=1\n", "list={}\n", "list=Array[Dictionary]([{\n\"class\": \n"}) {
        Array none;
        EXPECT_FALSE(vexlo_host::read_global_class_cache(bad, none, err)) << bad;
    }
}

TEST(GodotVariant, StringSplitsAndHashMapFinds) {
    struct Case {
        const char *text, *delimiter;
        bool allow_empty;
        int64_t maxsplit;
        std::vector<const char *> parts;
    } cases[] = {
        {"a,b,,c", ",", true, 0, {"a", "b", "", "c"}},
        {"a,b,,c", ",", false, 0, {"a", "b", "c"}},
        {"a,b,c", ",", true, 1, {"a", "b,c"}},
        {"abc", "", true, 0, {"a", "b", "c"}},
        {"", ",", true, 0, {""}},
        {"res://a//b", "//", true, 0, {"res:", "a", "b"}},
    };
    for (const Case &c : cases) {
        PackedStringArray got = String(c.text).split(c.delimiter, c.allow_empty, c.maxsplit);
        ASSERT_EQ(got.size(), (int64_t)c.parts.size()) << c.text;
        for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(got[(int64_t)i], String(c.parts[i])) << c.text;
    }
    HashMap<int, String> m;
    m.insert(7, "seven");
    m.insert(3, "three");
    auto it = m.find(3);
    ASSERT_NE(it, m.end());
    EXPECT_EQ(it->value, String("three"));
    EXPECT_EQ(m.find(5), m.end());
}

// Integer components outside what a 32-bit integer holds are refused with a message (a cast would
// be undefined); the edges of the range and fractions (dropped, as a cast drops them) still read.
TEST(GodotVariant, IntegerComponentsOutsideTheirRangeAreRefused) {
    for (const char *bad : {"Vector2i(3000000000, 0)", "Vector3i(0, -2147483649, 0)", "Vector4i(0, 0, 0, 1e300)",
                            "Rect2i(nan, 0, 1, 1)", "Vector2i(inf, 0)", "Vector2i(0, -inf)", "[1, Vector2i(0, 2147483648)]"}) {
        Variant back;
        String err;
        EXPECT_FALSE(vexlo_host::parse_variant(bad, back, err)) << bad;
        EXPECT_TRUE(err.contains("integers from -2147483648 to 2147483647")) << bad << ": " << host::std_utf8(err);
    }
    Variant back;
    String err;
    ASSERT_TRUE(vexlo_host::parse_variant("Vector2i(2147483647, -2147483648)", back, err)) << host::std_utf8(err);
    EXPECT_TRUE(back == Variant(Vector2i(2147483647, -2147483647 - 1)));
    ASSERT_TRUE(vexlo_host::parse_variant("Rect2i(1.75, -1.75, 2147483647.5, 0)", back, err)) << host::std_utf8(err);
    EXPECT_TRUE(back == Variant(Rect2i(1, -1, 2147483647, 0)));
}

// Integers a packed integer array's element type does not hold, and integer literals beyond
// int64, are refused with a message like the integer vectors' (a cast would wrap them silently,
// or be undefined for floats beyond int64); the edges of each range still read.
TEST(GodotVariant, IntegerArraysAndLiteralsOutsideTheirRangeAreRefused) {
    struct Bad {
        const char *text;
        const char *message;
    } bads[] = {
        {"PackedByteArray(300)", "PackedByteArray takes integers from 0 to 255, not 300"},
        {"PackedByteArray(1, -1)", "PackedByteArray takes integers from 0 to 255, not -1"},
        {"PackedByteArray(1e19)", "PackedByteArray takes integers from 0 to 255"},
        {"PackedInt32Array(3e9)", "PackedInt32Array takes integers from -2147483648 to 2147483647"},
        {"PackedInt32Array(0, -2147483649)", "PackedInt32Array takes integers from -2147483648 to 2147483647, not -2147483649"},
        {"PackedInt32Array(nan)", "PackedInt32Array takes integers from -2147483648 to 2147483647"},
        {"PackedInt64Array(1e19, -1e300)", "PackedInt64Array takes integers from -9223372036854775808 to 9223372036854775807"},
        {"PackedInt64Array(9223372036854775808.0)", "PackedInt64Array takes integers from -9223372036854775808"},
        {"PackedInt64Array(inf_neg)", "PackedInt64Array takes integers from -9223372036854775808"},
        {"9223372036854775808", "integer '9223372036854775808' is outside -9223372036854775808 to 9223372036854775807"},
        {"[1, -9223372036854775809]", "integer '-9223372036854775809' is outside"},
    };
    for (const Bad &b : bads) {
        Variant back;
        String err;
        EXPECT_FALSE(vexlo_host::parse_variant(b.text, back, err)) << b.text;
        EXPECT_TRUE(err.contains(b.message)) << b.text << ": " << host::std_utf8(err);
    }
    struct Good {
        const char *text;
        Variant expected;
    };
    PackedByteArray bytes;
    bytes.push_back(0);
    bytes.push_back(255);
    PackedInt32Array ints;
    ints.push_back(2147483647);
    ints.push_back(-2147483647 - 1);
    ints.push_back(-1);  // -1.5 loses its fraction, as a cast does
    PackedInt64Array longs;
    longs.push_back(INT64_MAX);
    longs.push_back(INT64_MIN);
    const Good goods[] = {
        {"PackedByteArray(0, 255.9)", Variant(bytes)},
        {"PackedInt32Array(2147483647, -2147483648, -1.5)", Variant(ints)},
        {"PackedInt64Array(9223372036854775807, -9223372036854775808)", Variant(longs)},
    };
    for (const Good &g : goods) {
        Variant back;
        String err;
        ASSERT_TRUE(vexlo_host::parse_variant(g.text, back, err)) << g.text << ": " << host::std_utf8(err);
        EXPECT_TRUE(back == g.expected) << g.text << ": " << host::std_utf8(vexlo_host::write_variant(back));
    }
}

// Which values an integer type holds unchanged (the check that refuses the others), and the
// conversion of floats beyond int64, which saturates instead of being undefined.
TEST(GodotVariant, IntegerRangesOfValuesAndTheFloatConversion) {
    struct Case {
        Variant value;
        int64_t lo;
        uint64_t hi;
        bool within;
    };
    Array mixed;
    mixed.push_back(1);
    mixed.push_back(256.0);
    const Case cases[] = {
        {Variant(255), 0, 255, true},
        {Variant(256), 0, 255, false},
        {Variant(-1), 0, UINT64_MAX, false},
        {Variant(INT64_MAX), 0, UINT64_MAX, true},
        {Variant(true), 0, 255, true},
        {Variant(255.99), 0, 255, true},
        {Variant(-0.5), 0, 255, true},
        {Variant(-1.0), 0, 255, false},
        {Variant(9223372036854774784.0), INT64_MIN, INT64_MAX, true},  // the largest double below 2^63
        {Variant(9223372036854775808.0), INT64_MIN, INT64_MAX, false},  // 2^63
        {Variant(-9223372036854775808.0), INT64_MIN, INT64_MAX, true},
        {Variant(18446744073709549568.0), 0, UINT64_MAX, true},  // the largest double below 2^64
        {Variant(18446744073709551616.0), 0, UINT64_MAX, false},
        {Variant(std::nan("")), INT64_MIN, INT64_MAX, false},
        {Variant(HUGE_VAL), INT64_MIN, INT64_MAX, false},
        {Variant(mixed), 0, 255, false},
        {Variant(String("300")), 0, 255, true},  // not a number: converts to 0 elsewhere, not here
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value.integer_within(c.lo, c.hi), c.within) << host::std_utf8(vexlo_host::write_variant(c.value));
    struct Conversion {
        double value;
        int64_t expected;
    } conversions[] = {{1e19, INT64_MAX}, {-1e300, INT64_MIN}, {std::nan(""), 0}, {-3.9, -3}, {9223372036854774784.0, 9223372036854774784}};
    for (const Conversion &c : conversions) EXPECT_EQ((int64_t)Variant(c.value), c.expected) << c.value;
}

// Letters and digits are ASCII; any other code point, of any size, where a word or a number could
// start or go on is an error, not a look-up outside the character tables.
TEST(GodotVariant, CodePointsOfAnySizeAreNotLetters) {
    const char *texts[] = {"\xc3\xa9t\xc3\xa9", "\xe4\xb8\xad", "\xf4\x8f\xbf\xbf", "Vector2\xf4\x8f\xbf\xbf(1, 2)",
                           "\n\n\xf6\xb0\x9d\x95\x9a\xc2\xdd\x08\xff\x8dtc\xffpu(", "1\xf4\x8f\xbf\xbf", "\"\\u12\xf4\x8f\xbf\xbf\""};
    for (const char *text : texts) {
        Variant back;
        String err;
        EXPECT_FALSE(vexlo_host::parse_variant(String::utf8(text), back, err)) << text;
        EXPECT_FALSE(err.is_empty()) << text;
    }
    // Every code point above ASCII, where a value starts, is an unexpected character.
    int letters = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; c += 0x3F) {
        std::u32string one(1, c);
        Variant back;
        String err;
        vexlo_host::parse_variant(String(one), back, err);
        letters += !err.begins_with("unexpected character");
    }
    EXPECT_EQ(letters, 0);
}

// Values nest up to a hundred levels; deeper text is a parse error, never a stack overflow.
TEST(GodotVariant, NestingDeeperThanAHundredLevelsIsRefused) {
    auto nested = [](const char *open, const char *close, int levels) {
        String t;
        for (int k = 0; k < levels; ++k) t += open;
        for (int k = 0; k < levels; ++k) t += close;
        return t;
    };
    Variant back;
    String err;
    ASSERT_TRUE(vexlo_host::parse_variant(nested("[", "]", 100), back, err)) << host::std_utf8(err);
    for (const String &deep : {nested("[", "]", 101), nested("[", "]", 100000), nested("{\"k\": ", "}", 100000),
                               nested("Array[int](", ")", 100000), nested("Vector2(", ")", 100000)}) {
        err = String();
        EXPECT_FALSE(vexlo_host::parse_variant(deep, back, err));
        EXPECT_TRUE(err.contains("nested deeper than 100 levels")) << host::std_utf8(err);
    }
}

// memnew and memdelete take plain types too, as extension code uses them for its own records.
TEST(GodotVariant, MemnewAndMemdeleteTakePlainTypes) {
    struct Record {
        int *destroyed;
        explicit Record(int *d) : destroyed(d) {}
        ~Record() { ++*destroyed; }
    };
    int destroyed = 0;
    Record *r = memnew(Record(&destroyed));
    memdelete(r);
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace vxtest
