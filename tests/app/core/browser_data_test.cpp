/*
 * Checks the browser's saved history, pins and recording flag: reading them from untrusted JSON,
 * writing them back, and changing them. Changes return a new BrowserData and leave the old one as
 * it was, so many tests derive several results from one starting value. Reading and recording
 * share the same limits, so that what is recorded also survives a save and reload. Those limits
 * are 100 history entries, 24 pins, 4,096 units for an address and 512 for a label.
 */
#include "app/core/browser_data.h"

#include <gtest/gtest.h>

using namespace corvel;
using json = nlohmann::ordered_json;

namespace {

// Builds one stored visit. The default label lets address cases fail or pass on the address alone.
json visitJson(const std::string &address, const std::string &label = "label")
{
    return {{"address", address}, {"label", label}};
}

BrowserVisit visit(const QString &address, const QString &label = QStringLiteral("label"))
{
    return {address, label};
}

// Reduces visits to their addresses, so that order and duplicates can be compared without labels.
QStringList addresses(const QList<BrowserVisit> &visits)
{
    QStringList out;
    for (const BrowserVisit &v : visits)
        out << v.address;
    return out;
}

} // namespace

TEST(BrowserData, NonObjectsReadAsEmpty)
{
    // The array holds a valid visit, yet it still reads as empty: the outer value must be an
    // object.
    for (const json &value : {json(nullptr), json("text"), json::array({visitJson("https://a.b")}),
                              json(1), json(true)})
        EXPECT_EQ(BrowserData::fromJson(value), BrowserData::empty()) << value.dump();
    EXPECT_TRUE(BrowserData::empty().history.isEmpty());
    EXPECT_TRUE(BrowserData::empty().pins.isEmpty());
    EXPECT_TRUE(BrowserData::empty().recordHistory);
}

TEST(BrowserData, MistypedFieldsTakeTheirDefaults)
{
    // `history` is the expected number of entries left after reading.
    struct Case
    {
        json value;
        bool recordHistory;
        int history;
    };
    // Only a real boolean changes recordHistory; 0, "false" and null leave it at true. One bad
    // field doesn't spoil the others: in the last case the history entry is kept although `pins`
    // is a number.
    const Case cases[] = {
        {json::object({{"history", "text"}}), true, 0},
        {json::object({{"history", json::object()}}), true, 0},
        {json::object({{"recordHistory", 0}}), true, 0},
        {json::object({{"recordHistory", "false"}}), true, 0},
        {json::object({{"recordHistory", nullptr}}), true, 0},
        {json::object({{"recordHistory", true}}), true, 0},
        {json::object({{"recordHistory", false}}), false, 0},
        {json::object({{"history", json::array({visitJson("https://a.b")})}, {"pins", 3}}), true,
         1},
    };
    for (const Case &c : cases) {
        const BrowserData data = BrowserData::fromJson(c.value);
        EXPECT_EQ(data.recordHistory, c.recordHistory) << c.value.dump();
        EXPECT_EQ(data.history.size(), c.history) << c.value.dump();
        EXPECT_TRUE(data.pins.isEmpty());
    }
}

TEST(BrowserData, InvalidVisitsAreDroppedOneByOne)
{
    const std::string longAddress = "https://a.b/" + std::string(4096 - 12, 'x');
    ASSERT_EQ(longAddress.size(), 4096u);
    // Length limits count UTF-16 units: 2,048 "ё" are 4,096 bytes but 2,048 units.
    std::string cyrillicAddress = "https://a.b/";
    for (int i = 0; i < 2048; ++i)
        cyrillicAddress += "\xD1\x91";
    // 512 letters fill the label limit exactly in units while taking 1,024 bytes.
    std::string cyrillicLabel;
    for (int i = 0; i < 512; ++i)
        cyrillicLabel += "\xD1\x91";
    struct Case
    {
        json value;
        bool kept;
    };
    // An address needs an http or https scheme in either case, "//", a host, no user part and a
    // valid port; 99999 is above 65535. A stray "%" is tolerated. The label must be present and be
    // a string: nothing is converted from a number or filled in.
    const Case cases[] = {
        {visitJson("https://a.b/page"), true},
        {visitJson("http://a.b"), true},
        {visitJson("HTTPS://A.B"), true},
        {visitJson("https://[::1]:8080/"), true},
        {visitJson("https://example.com/100%"), true},
        {visitJson(longAddress), true},
        {visitJson(longAddress + "x"), false}, // 4,097 characters
        {visitJson(cyrillicAddress), true},
        {visitJson("https://a.b", std::string(512, 'l')), true},
        {visitJson("https://a.b", std::string(513, 'l')), false},
        {visitJson("https://a.b", cyrillicLabel), true},
        {visitJson("ftp://a.b/file"), false},
        {visitJson("https:///path"), false},
        {visitJson("https://"), false},
        {visitJson("https:a.b"), false},
        {visitJson("https://user@a.b/"), false},
        {visitJson("https://user:pw@a.b/"), false},
        {visitJson("a.b"), false},
        {visitJson("javascript:alert(1)"), false},
        {visitJson("https://a.b:99999/"), false},
        {visitJson(""), false},
        {json::object({{"address", "https://a.b"}}), false},
        {json::object({{"label", "x"}}), false},
        {json::object({{"address", "https://a.b"}, {"label", 5}}), false},
        {json::object({{"address", 5}, {"label", "x"}}), false},
        {json("https://a.b"), false},
        {json(nullptr), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BrowserVisit::parse(c.value).has_value(), c.kept) << c.value.dump();
        // The same value is placed between two good visits and alone among the pins, to show that
        // a bad entry takes only itself away and its neighbours keep their order.
        const BrowserData data = BrowserData::fromJson(
            json::object({{"history", json::array({visitJson("https://first.example"), c.value,
                                                   visitJson("https://last.example")})},
                          {"pins", json::array({c.value})}}));
        EXPECT_EQ(data.history.size(), c.kept ? 3 : 2) << c.value.dump();
        EXPECT_EQ(data.history.front().address, u"https://first.example");
        EXPECT_EQ(data.history.back().address, u"https://last.example");
        EXPECT_EQ(data.pins.size(), c.kept ? 1 : 0);
    }
}

TEST(BrowserData, KeepsTheStoredAddressText)
{
    // The address is validated but not normalised: upper case and the leading zero in the port
    // stay as written.
    const std::optional<BrowserVisit> v =
        BrowserVisit::parse(visitJson("HTTPS://Example.COM:0443/A?b#c", "Example"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->address, u"HTTPS://Example.COM:0443/A?b#c");
    EXPECT_EQ(v->label, u"Example");
}

TEST(BrowserData, CapsApplyBeforeInvalidEntriesAreDropped)
{
    json history = json::array();
    // The first ten entries are invalid. The cap keeps indexes 0 to 99, then those ten are
    // dropped, leaving 90 entries from 10 to 99. Dropping first would leave 100 entries ending at
    // 109.
    for (int i = 0; i < 150; ++i)
        history.push_back(i < 10 ? visitJson("ftp://bad.example/" + std::to_string(i))
                                 : visitJson("https://a.b/" + std::to_string(i)));
    json pins = json::array();
    // The same with pins: the cap keeps 0 to 23, and losing the bad entry 0 leaves 23, ending at
    // 23.
    for (int i = 0; i < 30; ++i)
        pins.push_back(i == 0 ? json("bad") : visitJson("https://p.q/" + std::to_string(i)));
    const BrowserData data = BrowserData::fromJson({{"history", history}, {"pins", pins}});
    EXPECT_EQ(data.history.size(), 90);
    EXPECT_EQ(data.history.front().address, u"https://a.b/10");
    EXPECT_EQ(data.history.back().address, u"https://a.b/99");
    EXPECT_EQ(data.pins.size(), 23);
    EXPECT_EQ(data.pins.back().address, u"https://p.q/23");
}

TEST(BrowserData, JsonRoundTripsWithKeysInOrder)
{
    BrowserData data;
    data.history = {visit(QStringLiteral("https://a.b/ё"), QString::fromUtf16(u"поиск 😀"))};
    data.pins = {visit(QStringLiteral("http://c.d"), QStringLiteral("c.d"))};
    data.recordHistory = false;
    const json j = data.toJson();
    // The text can be compared exactly because ordered_json keeps insertion order and dump()
    // writes non-ASCII characters unescaped.
    EXPECT_EQ(j.dump(), "{\"history\":[{\"address\":\"https://a.b/ё\",\"label\":\"поиск 😀\"}],"
                        "\"pins\":[{\"address\":\"http://c.d\",\"label\":\"c.d\"}],"
                        "\"recordHistory\":false}");
    EXPECT_EQ(BrowserData::fromJson(j), data);
    EXPECT_EQ(BrowserData::empty().toJson().dump(),
              "{\"history\":[],\"pins\":[],\"recordHistory\":true}");
}

TEST(BrowserData, AddVisitMovesAnAddressToTheFront)
{
    BrowserData data;
    // Each visit goes in front, so the list ends up newest first: 99 at the front and 0 at the
    // back.
    for (int i = 0; i < 100; ++i)
        data = data.addVisit(visit(QStringLiteral("https://a.b/") + QString::number(i)));
    ASSERT_EQ(data.history.size(), 100);
    EXPECT_EQ(data.history.front().address, u"https://a.b/99");
    EXPECT_EQ(data.history.back().address, u"https://a.b/0");

    // An address already there moves to the front with the new label, leaving one entry.
    const BrowserData moved =
        data.addVisit(visit(QStringLiteral("https://a.b/50"), QStringLiteral("new")));
    EXPECT_EQ(moved.history.size(), 100);
    EXPECT_EQ(moved.history.front(),
              visit(QStringLiteral("https://a.b/50"), QStringLiteral("new")));
    EXPECT_EQ(addresses(moved.history).count(u"https://a.b/50"), 1);
    // Moving an entry doesn't lengthen the list, so the oldest one isn't pushed out even though
    // the history is full.
    EXPECT_EQ(moved.history.back().address, u"https://a.b/0");

    // The 101st entry falls off.
    const BrowserData full = data.addVisit(visit(QStringLiteral("https://new.example")));
    EXPECT_EQ(full.history.size(), 100);
    EXPECT_EQ(full.history.front().address, u"https://new.example");
    EXPECT_EQ(full.history.back().address, u"https://a.b/1");

    // Comparison is by exact text.
    const BrowserData cased = data.addVisit(visit(QStringLiteral("HTTPS://A.B/99")));
    // The two spellings name the same page, but they are stored as separate entries, with the old
    // one now second.
    EXPECT_EQ(cased.history[1].address, u"https://a.b/99");
    EXPECT_EQ(cased.pins, data.pins);
}

TEST(BrowserData, RecordingOffKeepsHistoryAndIgnoresVisits)
{
    // Starts with one visit and one pin, so that a call clearing the wrong list would show.
    BrowserData data = BrowserData::empty().addVisit(visit(QStringLiteral("https://a.b")));
    data = data.togglePin(visit(QStringLiteral("https://p.q")));
    const BrowserData off = data.withHistory(/*clear=*/false, /*enabled=*/false);
    EXPECT_FALSE(off.recordHistory);
    EXPECT_EQ(off.history, data.history);
    EXPECT_EQ(off.pins, data.pins);
    // With recording off, addVisit returns an equal value rather than reporting an error.
    EXPECT_EQ(off.addVisit(visit(QStringLiteral("https://c.d"))), off);

    // Clearing and switching recording are independent: clearing alone leaves recording on, and
    // pins survive both.
    const BrowserData cleared = data.withHistory(/*clear=*/true);
    EXPECT_TRUE(cleared.history.isEmpty());
    EXPECT_TRUE(cleared.recordHistory);
    EXPECT_EQ(cleared.pins, data.pins);

    const BrowserData both = data.withHistory(/*clear=*/true, /*enabled=*/false);
    EXPECT_TRUE(both.history.isEmpty());
    EXPECT_FALSE(both.recordHistory);
    EXPECT_EQ(off.withHistory(/*clear=*/false, /*enabled=*/true).recordHistory, true);
    EXPECT_EQ(data.withHistory(), data);
}

TEST(BrowserData, TogglePinAddsInFrontAndRemovesEveryPinOfTheAddress)
{
    BrowserData data;
    data.history = {visit(QStringLiteral("https://h.example"))};
    // The pins are set directly because togglePin would remove an address already pinned and so
    // could not build this duplicate.
    data.pins = {visit(QStringLiteral("https://x.example"), QStringLiteral("one")),
                 visit(QStringLiteral("https://y.example")),
                 visit(QStringLiteral("https://x.example"), QStringLiteral("two"))};
    const BrowserVisit z = visit(QStringLiteral("https://z.example"));
    const BrowserData pinned = data.togglePin(z);
    EXPECT_EQ(addresses(pinned.pins), QStringList({"https://z.example", "https://x.example",
                                                   "https://y.example", "https://x.example"}));
    // Toggling twice restores the starting value, including both pins of x.example.
    EXPECT_EQ(pinned.togglePin(z), data);
    EXPECT_EQ(pinned.history, data.history);

    // Toggling an address pinned twice unpins both; toggling again pins it once, in front.
    const BrowserData unpinned =
        data.togglePin(visit(QStringLiteral("https://x.example"), QStringLiteral("other")));
    EXPECT_EQ(addresses(unpinned.pins), QStringList({"https://y.example"}));
    const BrowserData again =
        unpinned.togglePin(visit(QStringLiteral("https://x.example"), QStringLiteral("other")));
    EXPECT_EQ(addresses(again.pins), QStringList({"https://x.example", "https://y.example"}));
    EXPECT_EQ(again.pins.front().label, u"other");

    // A 25th pin pushes out the oldest.
    BrowserData many;
    for (int i = 0; i < 24; ++i)
        many = many.togglePin(visit(QStringLiteral("https://p.q/") + QString::number(i)));
    ASSERT_EQ(many.pins.size(), 24);
    // The pins run from 23 at the front to 0 at the back. The new one drops 0, so 1 becomes the
    // last.
    const BrowserData more = many.togglePin(visit(QStringLiteral("https://p.q/new")));
    EXPECT_EQ(more.pins.size(), 24);
    EXPECT_EQ(more.pins.front().address, u"https://p.q/new");
    EXPECT_EQ(more.pins.back().address, u"https://p.q/1");
    EXPECT_TRUE(more.isPinned(QStringLiteral("https://p.q/new")));
    EXPECT_FALSE(more.isPinned(QStringLiteral("https://p.q/0")));
}

TEST(BrowserData, OnlyVisitsThatReadBackAreRecorded)
{
    // Whatever is recorded must survive the next start: a label past its limit is cut, an
    // address the reader would drop is not recorded or pinned at all.
    const QString longLabel = QString(511, u'q') + QString::fromUtf16(u"😀") + u'x';
    ASSERT_EQ(longLabel.size(), 514);
    const BrowserVisit searched{QStringLiteral("https://a.b/search?q=x"), longLabel};
    const BrowserData data = BrowserData::empty().addVisit(searched).togglePin(searched);
    ASSERT_EQ(data.history.size(), 1);
    // Cut before the emoji rather than through it.
    EXPECT_EQ(data.history.front().label, QString(511, u'q'));
    EXPECT_EQ(data.pins.front().label, QString(511, u'q'));
    // Half a surrogate pair could not be written as UTF-8 and read back, so this equality depends
    // on the careful cut.
    EXPECT_EQ(BrowserData::fromJson(data.toJson()), data);

    // A label of exactly 512 units is within the limit and stays whole.
    const BrowserVisit exact{QStringLiteral("https://a.b"), QString(512, u'l')};
    EXPECT_EQ(BrowserData::empty().addVisit(exact).history.front(), exact);

    // The prefix has 12 characters, so adding 4,085 gives 4,097, one over the limit.
    const QString tooLong = QStringLiteral("https://a.b/") + QString(4096 - 11, u'x');
    for (const QString &address : {tooLong, QStringLiteral("ftp://a.b"),
                                   QStringLiteral("https://u@a.b"), QStringLiteral("a.b")}) {
        const BrowserVisit bad{address, QStringLiteral("label")};
        // A rejected visit gives back equal data, so callers see no change instead of an error;
        // storable() is where the refusal shows.
        EXPECT_EQ(data.addVisit(bad), data) << address.size();
        EXPECT_EQ(data.togglePin(bad), data) << address.size();
        EXPECT_FALSE(bad.storable().has_value());
    }
    // Unpinning always works.
    EXPECT_TRUE(data.togglePin(searched).pins.isEmpty());
}
