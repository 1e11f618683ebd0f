// The JSON form of the workspace document, in both directions.
//
// The reader fails the whole document on a missing required field or on any present field of
// the wrong type (optional only means that a missing key or null takes the default); stored
// enums fall back to their defaults instead, invalid cited sources are dropped one by one,
// and numeric settings are clamped.

#include "app/core/workspace.h"

#include "app/core/reference_hosts.h"
#include "app/core/utf8_text.h"
#include "app/core/web_address.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace corvel {

namespace {

// Indexed by the numeric value of MessageRole, so the order here must follow the enum: research is
// 2 and kRoleNames[2] is "research". Both writers index this array and the reader searches it, so
// a new role needs its name added at the same position.
constexpr std::array<const char *, 4> kRoleNames = {"user", "assistant", "research", "calculation"};

// Unpaired surrogates become U+FFFD, so every text can be written.
std::string toUtf8Text(const QString &text)
{
    return utf8::encode(text);
}

QString qtext(const Json &value)
{
    // get_ref throws nlohmann's own exception for anything but a string, so callers test
    // is_string() first to keep their error a TypeError that names the field.
    return QString::fromStdString(value.get_ref<const std::string &>());
}

[[noreturn]] void fail(const char *record, const char *key, const char *expected)
{
    // fail("message", "text", "a string") throws "message.text: expected a string". Being
    // noreturn, it lets callers use the checked value on the next line without an else branch.
    throw TypeError(std::string(record) + "." + key + ": expected " + expected);
}

void requireObject(const Json &value, const char *record)
{
    // Needed before any lookup: find() on an array or a number just reports no match, so without
    // this check the error would blame the first required key instead of the record itself.
    if (!value.is_object())
        throw TypeError(std::string(record) + ": expected an object");
}

// The value under key, or nullptr when the key is missing or holds null.
const Json *present(const Json &object, const char *key)
{
    // The returned pointer refers into object, so it is usable only while that JSON value stays
    // alive and unmodified.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &required(const Json &object, const char *record, const char *key)
{
    // Unlike present(), a stored null counts as a value here. The caller's type check then rejects
    // it, so a null title ends as "expected a string" and a missing one as "expected a value".
    const auto it = object.find(key);
    if (it == object.end())
        fail(record, key, "a value");
    return *it;
}

QString requiredString(const Json &object, const char *record, const char *key)
{
    const Json &v = required(object, record, key);
    if (!v.is_string())
        fail(record, key, "a string");
    return qtext(v);
}

std::optional<QString> optionalString(const Json &object, const char *record, const char *key)
{
    // A missing key and null both give nullopt, which is why the writers may use either form for
    // an unset field. A number or a list under the key still fails the document.
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(record, key, "a string or null");
    return qtext(*v);
}

bool requiredBool(const Json &object, const char *record, const char *key)
{
    const Json &v = required(object, record, key);
    // Nothing is converted: 1, "true" and null all fail here.
    if (!v.is_boolean())
        fail(record, key, "a bool");
    return v.get<bool>();
}

std::optional<bool> optionalBool(const Json &object, const char *record, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(record, key, "a bool or null");
    return v->get<bool>();
}

const Json &requiredList(const Json &object, const char *record, const char *key)
{
    // The reference points into object, so callers can loop over the list without copying it.
    const Json &v = required(object, record, key);
    if (!v.is_array())
        fail(record, key, "a list");
    return v;
}

// Reads each element through Record::fromJson and keeps the stored order. The first bad element
// throws and the whole list is lost with it; repeated ids are not looked for.
template <typename Record>
QList<Record> records(const Json &list, const char *record, const char *key)
{
    QList<Record> out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const Json &element : list) {
        // Checked here so that the error names the list, as in "workspace.chats: expected a list
        // of objects", rather than only the kind of record.
        if (!element.is_object())
            fail(record, key, "a list of objects");
        out.append(Record::fromJson(element));
    }
    return out;
}

template <typename Record> Json recordsJson(const QList<Record> &list)
{
    // Starts as an explicit array so that an empty list is written as [] and not as null, which
    // requiredList would refuse on the next load.
    Json out = Json::array();
    for (const Record &r : list)
        out.push_back(r.toJson());
    return out;
}

// A JSON integer clamped to [lo, hi]; a number with a fraction or an exponent is not one.
int clampedInt(const Json &object, const char *key, int fallback, int lo, int hi)
{
    const Json *v = present(object, key);
    if (!v)
        return fallback;
    // The parser stores non-negative integers as unsigned. The comparison is made in 64 bits
    // before narrowing, because 4294967396 cast to int would wrap to 100 and pass as a normal
    // zoom; here it becomes 160. The cast of hi relies on hi not being negative.
    if (v->is_number_unsigned())
        return v->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                   ? hi
                   : std::max(lo, int(v->get<std::uint64_t>()));
    // By now only signed integers are acceptable, which in parsed text means negative ones. A
    // value such as 80.0 is held as a floating-point number and throws, even though it is whole.
    if (!v->is_number_integer())
        fail("workspace", key, "an integer");
    // Clamped as a 64-bit value first, so the cast to int cannot overflow: a zoom of -5 becomes
    // 75.
    return static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), lo, hi));
}

double clampedReal(const Json &object, const char *key, double fallback, double lo, double hi)
{
    const Json *v = present(object, key);
    if (!v)
        return fallback;
    // Integers are accepted too, so a width stored as 300 reads as 300.0. Out-of-range values are
    // moved to the nearer limit: a sidebarWidth of 500 becomes 380 and a browserFraction of 0.1
    // becomes 0.27.
    if (!v->is_number())
        fail("workspace", key, "a number");
    return std::clamp(v->get<double>(), lo, hi);
}

Json optionalText(const std::optional<QString> &value)
{
    // An unset value is written as an explicit null, so the key is present in the document either
    // way.
    return value ? Json(toUtf8Text(*value)) : Json(nullptr);
}

} // namespace

// ---- ChatSource ----

std::optional<ChatSource> ChatSource::parse(const Json &value)
{
    // Every rejection in this method returns nullopt instead of throwing, so Message::fromJson can
    // leave out one bad source and keep the message.
    if (!value.is_object())
        return std::nullopt;
    const auto title = value.find("title");
    const auto url = value.find("url");
    if (title == value.end() || !title->is_string() || url == value.end() || !url->is_string())
        return std::nullopt;
    const QString address = qtext(*url);
    const auto authority = WebAddress::parse(address);
    // User info is refused even when the host is an allowed one, and so is every scheme other than
    // https.
    if (!authority || authority->scheme() != u"https" || !authority->hasAuthority() ||
        authority->hasUserInfo())
        return std::nullopt;
    const auto &hosts = reference_hosts::allowed;
    // The host must equal a list entry exactly; a subdomain of an allowed host is refused unless
    // it has its own entry.
    if (std::find(hosts.begin(), hosts.end(), authority->host()) == hosts.end())
        return std::nullopt;
    ChatSource source;
    source.title = qtext(*title);
    // Keeps the text as stored rather than a form rebuilt from the parsed address, so loading and
    // saving leaves the url unchanged.
    source.url = address;
    const auto extract = value.find("extract");
    // The extract is the one lenient field: when it is missing or not a string, the source is kept
    // with an empty extract.
    if (extract != value.end() && extract->is_string())
        source.extract = qtext(*extract);
    return source;
}

// wikibaseItem is left out, yet operator== compares it, so a source that carries one is not equal
// to its own copy after a save and load. The keys and their order must match the write overload
// for ChatSource below.
Json ChatSource::toJson() const
{
    Json out = Json::object();
    out["title"] = toUtf8Text(title);
    out["url"] = toUtf8Text(url);
    out["extract"] = toUtf8Text(extract);
    return out;
}

// ---- Message ----

Message Message::fromJson(const Json &value)
{
    requireObject(value, "message");
    Message m;
    m.text = requiredString(value, "message", "text");
    for (const Json &id : requiredList(value, "message", "fileIds")) {
        if (!id.is_string())
            fail("message", "fileIds", "a list of strings");
        m.fileIds.append(qtext(id));
    }
    const auto sentAt = UtcTime::parseIso(requiredString(value, "message", "sentAt"));
    // An unreadable time fails the whole document here, whereas LibraryFile::fromJson tolerates
    // one in addedAt.
    if (!sentAt)
        fail("message", "sentAt", "an ISO 8601 time");
    m.sentAt = *sentAt;
    // An unknown name, a missing key or a value that is not a string leaves the role at user.
    // Since the writers omit the key for user, most stored messages of that role rely on this
    // default.
    if (const auto role = value.find("role"); role != value.end() && role->is_string()) {
        const auto &name = role->get_ref<const std::string &>();
        for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
            if (name == kRoleNames[i])
                m.role = static_cast<MessageRole>(i);
        }
    }
    // The two levels are treated differently: a value that is not a list fails the document, while
    // an invalid entry inside the list is just skipped.
    if (const Json *sources = present(value, "sources")) {
        if (!sources->is_array())
            fail("message", "sources", "a list");
        for (const Json &s : *sources) {
            if (auto source = ChatSource::parse(s))
                m.sources.append(std::move(*source));
        }
    }
    const auto info = value.find("isModelInfo");
    // Anything other than a stored true reads as false, including a value of the wrong type, so
    // this field cannot fail the document.
    m.isModelInfo = info != value.end() && info->is_boolean() && info->get<bool>();
    return m;
}

Json Message::toJson() const
{
    Json out = Json::object();
    out["text"] = toUtf8Text(text);
    Json ids = Json::array();
    for (const QString &id : fileIds)
        ids.push_back(toUtf8Text(id));
    out["fileIds"] = std::move(ids);
    out["sentAt"] = toUtf8Text(sentAt.toIsoString());
    // The role, isModelInfo and sources keys are written only when they differ from what the
    // reader assumes for a missing key. Changing a default in Message would therefore change the
    // meaning of documents already stored.
    if (role != MessageRole::user)
        out["role"] = kRoleNames[static_cast<std::size_t>(role)];
    if (isModelInfo)
        out["isModelInfo"] = true;
    if (!sources.isEmpty())
        out["sources"] = recordsJson(sources);
    return out;
}

// ---- Chat ----

Chat Chat::fromJson(const Json &value)
{
    requireObject(value, "chat");
    Chat c;
    c.id = requiredString(value, "chat", "id");
    c.title = requiredString(value, "chat", "title");
    // Messages keep their stored order; nothing here sorts them by sentAt, so the oldest-first
    // rule depends on the list that was saved.
    c.messages = records<Message>(requiredList(value, "chat", "messages"), "chat", "messages");
    c.favorite = requiredBool(value, "chat", "favorite");
    c.archived = requiredBool(value, "chat", "archived");
    // The ids are taken as they are. Neither this reader nor Workspace::fromJson checks that the
    // project or folder they name exists in the document.
    c.projectId = optionalString(value, "chat", "projectId");
    c.folderId = optionalString(value, "chat", "folderId");
    return c;
}

Json Chat::toJson() const
{
    Json out = Json::object();
    out["id"] = toUtf8Text(id);
    out["title"] = toUtf8Text(title);
    out["messages"] = recordsJson(messages);
    out["favorite"] = favorite;
    out["archived"] = archived;
    out["projectId"] = optionalText(projectId);
    out["folderId"] = optionalText(folderId);
    return out;
}

// ---- ChatFolder, Project ----

ChatFolder ChatFolder::fromJson(const Json &value)
{
    requireObject(value, "folder");
    // The values fill the fields by position. id and name have the same type, so swapping them in
    // the struct would still compile and would silently exchange the two.
    return {requiredString(value, "folder", "id"), requiredString(value, "folder", "name"),
            optionalString(value, "folder", "parentId")};
}

Json ChatFolder::toJson() const
{
    Json out = Json::object();
    out["id"] = toUtf8Text(id);
    out["name"] = toUtf8Text(name);
    out["parentId"] = optionalText(parentId);
    return out;
}

Project Project::fromJson(const Json &value)
{
    requireObject(value, "project");
    // Filled by position as well, with three fields of one type, so this order must follow the
    // declaration of Project.
    return {requiredString(value, "project", "id"), requiredString(value, "project", "name"),
            requiredString(value, "project", "description")};
}

Json Project::toJson() const
{
    Json out = Json::object();
    out["id"] = toUtf8Text(id);
    out["name"] = toUtf8Text(name);
    out["description"] = toUtf8Text(description);
    return out;
}

// ---- LibraryFile ----

LibraryFile LibraryFile::fromJson(const Json &value)
{
    requireObject(value, "file");
    LibraryFile f;
    f.id = requiredString(value, "file", "id");
    f.name = requiredString(value, "file", "name");
    const Json &size = required(value, "file", "size");
    // An unsigned value above 9223372036854775807 would turn negative when read as a signed
    // integer, so it is refused before the conversion. Unlike the numeric settings, a size is not
    // clamped.
    if (size.is_number_unsigned() &&
        size.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        fail("file", "size", "a 64-bit integer");
    if (!size.is_number_integer())
        fail("file", "size", "an integer");
    f.size = size.get<std::int64_t>();
    f.format = optionalString(value, "file", "format");
    // A stored time that cannot be read is forgotten rather than failing the document: the
    // store fills it in again from the file.
    if (const auto addedAt = optionalString(value, "file", "addedAt"))
        f.addedAt = UtcTime::parseIso(*addedAt);
    return f;
}

Json LibraryFile::toJson() const
{
    Json out = Json::object();
    out["id"] = toUtf8Text(id);
    out["name"] = toUtf8Text(name);
    out["size"] = size;
    // Unset format and addedAt drop their keys, where a folder's parentId is written as null. The
    // reader accepts both forms, but the stored bytes differ, so the text writer has to make the
    // same choice for each field.
    if (format)
        out["format"] = toUtf8Text(*format);
    if (addedAt)
        out["addedAt"] = toUtf8Text(addedAt->toIsoString());
    return out;
}

// ---- Workspace ----

Workspace Workspace::fromJson(const Json &value)
{
    constexpr const char *ws = "workspace";
    requireObject(value, ws);
    const auto version = value.find("schemaVersion");
    // Tested before any other field, so a document of another version reports its schema and not
    // some field that version may lack. The comparison is numeric: 1.0 is accepted, while the
    // string "1" is refused.
    if (version == value.end() || !version->is_number() || *version != 1)
        throw FormatError("Unsupported workspace schema");

    // Starts from the member defaults, which remain for fields the code below leaves alone. Any
    // throw discards w, so a caller never gets a half-read workspace.
    Workspace w;
    w.chats = records<Chat>(requiredList(value, ws, "chats"), ws, "chats");
    // Folders may be missing, which gives an empty list, while chats, projects and files are
    // required.
    if (const Json *folders = present(value, "folders")) {
        if (!folders->is_array())
            fail(ws, "folders", "a list");
        w.folders = records<ChatFolder>(*folders, ws, "folders");
    }
    w.projects = records<Project>(requiredList(value, ws, "projects"), ws, "projects");
    w.files = records<LibraryFile>(requiredList(value, ws, "files"), ws, "files");

    w.name = requiredString(value, ws, "name");
    w.avatar = optionalString(value, ws, "avatar");
    w.welcomed = requiredBool(value, ws, "welcomed");
    w.reduceMotion = requiredBool(value, ws, "reduceMotion");
    w.largeText = requiredBool(value, ws, "largeText");

    // A missing key is handed to the parser as null, and a value of the wrong type is handed over
    // as it is, so the enum parser picks the fallback instead of this reader failing.
    w.theme = parseCorvelTheme(value.value("theme", Json()));
    // Anything that is not an object leaves the system language in place. An object is read in
    // full, and an error inside it fails the document.
    if (const Json *language = present(value, "language"); language && language->is_object())
        w.language = LanguagePack::fromJson(*language);
    if (const Json *installed = present(value, "installedLanguages")) {
        if (!installed->is_array())
            fail(ws, "installedLanguages", "a list");
        for (const Json &pack : *installed) {
            if (!pack.is_object())
                fail(ws, "installedLanguages", "a list of objects");
            w.installedLanguages.append(LanguagePack::fromJson(pack));
        }
    }

    w.zoom = clampedInt(value, "zoom", 100, minZoom, maxZoom);

    // Documents from before the rail setting was renamed keep hover and hidden; their
    // "normal" counts as absent and so becomes hidden.
    Json sidebar;
    // The current key wins whenever it holds a value, even one the parser does not recognise; the
    // older key is consulted only when the current one is missing or null. With neither, sidebar
    // stays null.
    if (const Json *current = present(value, "workspaceSidebar")) {
        sidebar = *current;
    } else if (const Json *older = present(value, "browserSidebar");
               older && !(older->is_string() && *older == "normal")) {
        sidebar = *older;
    }
    w.workspaceSidebar = parseBrowserSidebarMode(sidebar);

    w.searchProvider = parseSearchProvider(value.value("searchProvider", Json()));
    w.sidebarWidth = clampedReal(value, "sidebarWidth", 232, minSidebarWidth, maxSidebarWidth);
    w.browserFraction =
        clampedReal(value, "browserFraction", 0.59, minBrowserFraction, maxBrowserFraction);

    w.profileConfigured = optionalBool(value, ws, "profileConfigured").value_or(false);
    // Kept optional, without value_or, so that an absent setting stays distinct from a stored
    // false and is left out again on saving. chatPaneMode below is kept unset in the same way.
    w.hoverSidebar = optionalBool(value, ws, "hoverSidebar");
    w.sidebarTips = optionalBool(value, ws, "sidebarTips").value_or(true);
    w.chatPaneMode = parseDesktopPaneMode(value.value("chatPaneMode", Json()));
    w.chatWithBrowserPane = parseDesktopPaneMode(value.value("chatWithBrowserPane", Json()))
                                .value_or(DesktopPaneMode::hover);
    w.tabsPaneMode =
        parseDesktopPaneMode(value.value("tabsPaneMode", Json())).value_or(DesktopPaneMode::hidden);
    w.navigationAtBottom = optionalBool(value, ws, "navigationAtBottom").value_or(false);
    w.showBackdrop = optionalBool(value, ws, "showBackdrop").value_or(true);
    w.animateNavigation = optionalBool(value, ws, "animateNavigation").value_or(true);
    w.animateBrowser = optionalBool(value, ws, "animateBrowser").value_or(true);
    w.useTamso = optionalBool(value, ws, "tamsoEnabled").value_or(true);
    w.tamsoAutoSearch = optionalBool(value, ws, "tamsoAutoSearch").value_or(true);
    w.replyStyle = parseReplyStyle(value.value("replyStyle", Json()));
    w.navigationSize = clampedInt(value, "navigationSize", 0, 0, maxNavigationSize);
    w.navigationSwipe = optionalBool(value, ws, "navigationSwipe").value_or(false);
    w.browser = BrowserData::fromJson(value.value("browser", Json()));
    return w;
}

// The JSON type keeps insertion order, so the order of these assignments is the key order of the
// stored document. Each key added, moved or made conditional here needs the same change in
// toJsonText, or the two outputs stop matching.
Json Workspace::toJson() const
{
    Json out = Json::object();
    out["schemaVersion"] = 1;
    out["chats"] = recordsJson(chats);
    out["folders"] = recordsJson(folders);
    out["projects"] = recordsJson(projects);
    out["files"] = recordsJson(files);
    out["name"] = toUtf8Text(name);
    out["avatar"] = optionalText(avatar);
    out["welcomed"] = welcomed;
    out["reduceMotion"] = reduceMotion;
    out["largeText"] = largeText;
    out["theme"] = std::string(storedName(theme));
    out["language"] = language.toJson();
    out["installedLanguages"] = recordsJson(installedLanguages);
    out["zoom"] = zoom;
    out["workspaceSidebar"] = std::string(storedName(workspaceSidebar));
    out["searchProvider"] = std::string(storedName(searchProvider));
    out["sidebarWidth"] = sidebarWidth;
    out["browserFraction"] = browserFraction;
    out["profileConfigured"] = profileConfigured;
    if (hoverSidebar)
        out["hoverSidebar"] = *hoverSidebar;
    out["sidebarTips"] = sidebarTips;
    if (chatPaneMode)
        out["chatPaneMode"] = std::string(storedName(*chatPaneMode));
    out["chatWithBrowserPane"] = std::string(storedName(chatWithBrowserPane));
    out["tabsPaneMode"] = std::string(storedName(tabsPaneMode));
    out["navigationAtBottom"] = navigationAtBottom;
    out["showBackdrop"] = showBackdrop;
    out["animateNavigation"] = animateNavigation;
    out["animateBrowser"] = animateBrowser;
    out["tamsoEnabled"] = useTamso;
    out["tamsoAutoSearch"] = tamsoAutoSearch;
    out["replyStyle"] = std::string(storedName(replyStyle));
    out["navigationSize"] = navigationSize;
    out["navigationSwipe"] = navigationSwipe;
    out["browser"] = browser.toJson();
    return out;
}

// ---- Direct text writer ----

namespace {

// Writes compact JSON exactly as nlohmann's dump() does: the same escapes (short forms for
// \b \t \n \f \r, lower-case \u00xx for the other control characters), raw UTF-8 otherwise.
class TextWriter
{
public:
    explicit TextWriter(std::string &out) : m_out(out) {}

    void beginObject()
    {
        separate();
        m_out += '{';
        m_first.push_back(true);
    }
    // Closing writes no comma, since the opening call already placed the separator for the whole
    // object. Every begin must have its matching end, because popping an empty m_first is
    // undefined behaviour.
    void endObject()
    {
        m_out += '}';
        m_first.pop_back();
    }
    void beginArray()
    {
        separate();
        m_out += '[';
        m_first.push_back(true);
    }
    void endArray()
    {
        m_out += ']';
        m_first.pop_back();
    }
    void key(std::string_view name)
    {
        separate();
        m_out += '"';
        m_out += name; // keys are plain ASCII names
        m_out += "\":";
        // The comma before the pair was just written, so this flag tells the next value to follow
        // the colon directly. Exactly one value must follow each key.
        m_afterKey = true;
    }
    void string(const QString &text)
    {
        separate();
        m_out += '"';
        // Text that is all ASCII has the same bytes in UTF-8, so it is written straight from the
        // QString without building an encoded copy. One character from 0x80 up sends the whole
        // text through the encoder, which also replaces unpaired surrogates.
        bool ascii = true;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            for (const QChar c : text)
                escaped(static_cast<unsigned char>(c.unicode()));
        } else {
            const std::string bytes = utf8::encode(text);
            for (const char c : bytes)
                escaped(static_cast<unsigned char>(c));
        }
        m_out += '"';
    }
    void boolean(bool value)
    {
        separate();
        m_out += value ? "true" : "false";
    }
    void null()
    {
        separate();
        m_out += "null";
    }
    void integer(std::int64_t value)
    {
        separate();
        m_out += std::to_string(value);
    }
    // The argument must already be one complete, compact JSON value; it is added with no escaping
    // or checking.
    void raw(const std::string &json)
    {
        separate();
        m_out += json;
    }
    void optionalString(const std::optional<QString> &value)
    {
        if (value)
            string(*value);
        else
            null();
    }

private:
    // Called before every key and value to decide on the comma. For {"a":1,"b":2}, key a finds the
    // entry true and only clears it, the value 1 uses up m_afterKey, and key b finds the entry
    // false and writes the comma. At the top level m_first is empty and nothing is written.
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_first.empty())
            return;
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
    void escaped(unsigned char c)
    {
        switch (c) {
        case '"':
            m_out += "\\\"";
            return;
        case '\\':
            m_out += "\\\\";
            return;
        case '\b':
            m_out += "\\b";
            return;
        case '\f':
            m_out += "\\f";
            return;
        case '\n':
            m_out += "\\n";
            return;
        case '\r':
            m_out += "\\r";
            return;
        case '\t':
            m_out += "\\t";
            return;
        default:
            break;
        }
        if (c < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            m_out += "\\u00";
            m_out += hex[c >> 4];
            m_out += hex[c & 0xF];
            return;
        }
        m_out += static_cast<char>(c);
    }

    // Held by reference, so the string must outlive the writer.
    std::string &m_out;
    // One entry for each open object or array, innermost last; true until its first key or element
    // has been written.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

// This and the overloads for Message, Chat and LibraryFile repeat the matching toJson by hand,
// with the same keys, order and omissions. A field added to one of those structs has to go into
// both.
void write(TextWriter &w, const ChatSource &s)
{
    w.beginObject();
    w.key("title");
    w.string(s.title);
    w.key("url");
    w.string(s.url);
    w.key("extract");
    w.string(s.extract);
    w.endObject();
}

void write(TextWriter &w, const Message &m)
{
    w.beginObject();
    w.key("text");
    w.string(m.text);
    w.key("fileIds");
    w.beginArray();
    for (const QString &id : m.fileIds)
        w.string(id);
    w.endArray();
    w.key("sentAt");
    w.string(m.sentAt.toIsoString());
    if (m.role != MessageRole::user) {
        w.key("role");
        // The role names contain nothing that needs escaping, so quotes around the name are
        // enough.
        w.raw(std::string("\"") + kRoleNames[static_cast<std::size_t>(m.role)] + '"');
    }
    if (m.isModelInfo) {
        w.key("isModelInfo");
        w.boolean(true);
    }
    if (!m.sources.isEmpty()) {
        w.key("sources");
        w.beginArray();
        for (const ChatSource &s : m.sources)
            write(w, s);
        w.endArray();
    }
    w.endObject();
}

void write(TextWriter &w, const Chat &c)
{
    w.beginObject();
    w.key("id");
    w.string(c.id);
    w.key("title");
    w.string(c.title);
    w.key("messages");
    w.beginArray();
    for (const Message &m : c.messages)
        write(w, m);
    w.endArray();
    w.key("favorite");
    w.boolean(c.favorite);
    w.key("archived");
    w.boolean(c.archived);
    w.key("projectId");
    w.optionalString(c.projectId);
    w.key("folderId");
    w.optionalString(c.folderId);
    w.endObject();
}

void write(TextWriter &w, const LibraryFile &f)
{
    w.beginObject();
    w.key("id");
    w.string(f.id);
    w.key("name");
    w.string(f.name);
    w.key("size");
    w.integer(f.size);
    if (f.format) {
        w.key("format");
        w.string(*f.format);
    }
    if (f.addedAt) {
        w.key("addedAt");
        w.string(f.addedAt->toIsoString());
    }
    w.endObject();
}

// Small records go through their own JSON form.
template <typename Record> void write(TextWriter &w, const Record &r)
{
    // Chosen for types without an overload of their own: ChatFolder, Project and LanguagePack
    // here. If the overload for Chat were removed, the code would still compile and give the same
    // text, but would build a JSON tree for each chat.
    w.raw(r.toJson().dump());
}

template <typename Record>
void writeList(TextWriter &w, std::string_view key, const QList<Record> &list)
{
    w.key(key);
    w.beginArray();
    for (const Record &r : list)
        write(w, r);
    w.endArray();
}

} // namespace

std::string Workspace::toJsonText() const
{
    std::string out;
    TextWriter w(out);
    const auto flag = [&w](std::string_view key, bool value) {
        w.key(key);
        w.boolean(value);
    };
    // Quotes an enum's stored name without escaping it, so storedName must return plain text free
    // of quotes, backslashes and control characters.
    const auto name = [&w](std::string_view key, std::string_view member) {
        w.key(key);
        w.raw(std::string("\"").append(member).append("\""));
    };
    // Formatting is left to the JSON library so that the digits match toJson().dump(): 232 is
    // written as 232.0, where std::to_string would give 232.000000.
    const auto real = [&w](std::string_view key, double value) {
        w.key(key);
        w.raw(Json(value).dump());
    };
    w.beginObject();
    // From here the sequence must follow Workspace::toJson key by key; nothing in the code
    // enforces that the two agree.
    w.key("schemaVersion");
    w.integer(1);
    writeList(w, "chats", chats);
    writeList(w, "folders", folders);
    writeList(w, "projects", projects);
    writeList(w, "files", files);
    w.key("name");
    // this-> is required because the lambda called name hides the member inside this method.
    w.string(this->name);
    w.key("avatar");
    w.optionalString(avatar);
    flag("welcomed", welcomed);
    flag("reduceMotion", reduceMotion);
    flag("largeText", largeText);
    name("theme", storedName(theme));
    w.key("language");
    w.raw(language.toJson().dump());
    writeList(w, "installedLanguages", installedLanguages);
    w.key("zoom");
    w.integer(zoom);
    name("workspaceSidebar", storedName(workspaceSidebar));
    name("searchProvider", storedName(searchProvider));
    real("sidebarWidth", sidebarWidth);
    real("browserFraction", browserFraction);
    flag("profileConfigured", profileConfigured);
    // Left out under the same condition as in toJson. Skipping a key needs no care with commas,
    // since the next key() call adds its own separator.
    if (hoverSidebar)
        flag("hoverSidebar", *hoverSidebar);
    flag("sidebarTips", sidebarTips);
    if (chatPaneMode)
        name("chatPaneMode", storedName(*chatPaneMode));
    name("chatWithBrowserPane", storedName(chatWithBrowserPane));
    name("tabsPaneMode", storedName(tabsPaneMode));
    flag("navigationAtBottom", navigationAtBottom);
    flag("showBackdrop", showBackdrop);
    flag("animateNavigation", animateNavigation);
    flag("animateBrowser", animateBrowser);
    flag("tamsoEnabled", useTamso);
    flag("tamsoAutoSearch", tamsoAutoSearch);
    name("replyStyle", storedName(replyStyle));
    w.key("navigationSize");
    w.integer(navigationSize);
    flag("navigationSwipe", navigationSwipe);
    w.key("browser");
    // Browser data still goes through a JSON tree of its own, as the language pack does; the
    // direct writing is for chats, messages, sources and files.
    w.raw(browser.toJson().dump());
    w.endObject();
    return out;
}

} // namespace corvel
