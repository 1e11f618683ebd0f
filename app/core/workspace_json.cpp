// The JSON form of the workspace document, in both directions.
//
// The reader fails the whole document on a missing required field or on any present field of
// the wrong type (optional only means that a missing key or null takes the default); stored
// enums fall back to their defaults instead, invalid cited sources are dropped one by one,
// and numeric settings are clamped.

#include "app/core/workspace.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace corvel {

namespace {

// Hosts a stored source may point at: the two encyclopedia editions and the knowledge base
// that the research tools query, and the space agency's site. Compared exactly.
constexpr std::array<const char16_t *, 4> kReferenceHosts = {
    u"ru.wikipedia.org", u"en.wikipedia.org", u"www.wikidata.org", u"www.nasa.gov"};

constexpr std::array<const char *, 4> kRoleNames = {"user", "assistant", "research", "calculation"};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString qtext(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

[[noreturn]] void fail(const char *record, const char *key, const char *expected)
{
    throw TypeError(std::string(record) + "." + key + ": expected " + expected);
}

void requireObject(const Json &value, const char *record)
{
    if (!value.is_object())
        throw TypeError(std::string(record) + ": expected an object");
}

// The value under key, or nullptr when the key is missing or holds null.
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &required(const Json &object, const char *record, const char *key)
{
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
    const Json &v = required(object, record, key);
    if (!v.is_array())
        fail(record, key, "a list");
    return v;
}

template <typename Record>
QList<Record> records(const Json &list, const char *record, const char *key)
{
    QList<Record> out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const Json &element : list) {
        if (!element.is_object())
            fail(record, key, "a list of objects");
        out.append(Record::fromJson(element));
    }
    return out;
}

template <typename Record> Json recordsJson(const QList<Record> &list)
{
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
    if (v->is_number_unsigned())
        return v->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                   ? hi
                   : std::max(lo, int(v->get<std::uint64_t>()));
    if (!v->is_number_integer())
        fail("workspace", key, "an integer");
    return static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), lo, hi));
}

double clampedReal(const Json &object, const char *key, double fallback, double lo, double hi)
{
    const Json *v = present(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        fail("workspace", key, "a number");
    return std::clamp(v->get<double>(), lo, hi);
}

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(utf8(*value)) : Json(nullptr);
}

} // namespace

// ---- ChatSource ----

std::optional<ChatSource> ChatSource::parse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto title = value.find("title");
    const auto url = value.find("url");
    if (title == value.end() || !title->is_string() || url == value.end() || !url->is_string())
        return std::nullopt;
    const QString address = qtext(*url);
    const auto authority = pending::parseAuthority(address);
    if (!authority || authority->scheme != u"https" || authority->hasUserInfo)
        return std::nullopt;
    if (std::none_of(kReferenceHosts.begin(), kReferenceHosts.end(),
                     [&](const char16_t *host) { return authority->host == QStringView(host); }))
        return std::nullopt;
    ChatSource source;
    source.title = qtext(*title);
    source.url = address;
    const auto extract = value.find("extract");
    if (extract != value.end() && extract->is_string())
        source.extract = qtext(*extract);
    return source;
}

Json ChatSource::toJson() const
{
    Json out = Json::object();
    out["title"] = utf8(title);
    out["url"] = utf8(url);
    out["extract"] = utf8(extract);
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
    if (!sentAt)
        fail("message", "sentAt", "an ISO 8601 time");
    m.sentAt = *sentAt;
    if (const auto role = value.find("role"); role != value.end() && role->is_string()) {
        const auto &name = role->get_ref<const std::string &>();
        for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
            if (name == kRoleNames[i])
                m.role = static_cast<MessageRole>(i);
        }
    }
    if (const Json *sources = present(value, "sources")) {
        if (!sources->is_array())
            fail("message", "sources", "a list");
        for (const Json &s : *sources) {
            if (auto source = ChatSource::parse(s))
                m.sources.append(std::move(*source));
        }
    }
    const auto info = value.find("isModelInfo");
    m.isModelInfo = info != value.end() && info->is_boolean() && info->get<bool>();
    return m;
}

Json Message::toJson() const
{
    Json out = Json::object();
    out["text"] = utf8(text);
    Json ids = Json::array();
    for (const QString &id : fileIds)
        ids.push_back(utf8(id));
    out["fileIds"] = std::move(ids);
    out["sentAt"] = utf8(sentAt.toIsoString());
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
    c.messages = records<Message>(requiredList(value, "chat", "messages"), "chat", "messages");
    c.favorite = requiredBool(value, "chat", "favorite");
    c.archived = requiredBool(value, "chat", "archived");
    c.projectId = optionalString(value, "chat", "projectId");
    c.folderId = optionalString(value, "chat", "folderId");
    return c;
}

Json Chat::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["title"] = utf8(title);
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
    return {requiredString(value, "folder", "id"), requiredString(value, "folder", "name"),
            optionalString(value, "folder", "parentId")};
}

Json ChatFolder::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["parentId"] = optionalText(parentId);
    return out;
}

Project Project::fromJson(const Json &value)
{
    requireObject(value, "project");
    return {requiredString(value, "project", "id"), requiredString(value, "project", "name"),
            requiredString(value, "project", "description")};
}

Json Project::toJson() const
{
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["description"] = utf8(description);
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
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["size"] = size;
    if (format)
        out["format"] = utf8(*format);
    if (addedAt)
        out["addedAt"] = utf8(addedAt->toIsoString());
    return out;
}

// ---- Workspace ----

Workspace Workspace::fromJson(const Json &value)
{
    constexpr const char *ws = "workspace";
    requireObject(value, ws);
    const auto version = value.find("schemaVersion");
    if (version == value.end() || !version->is_number() || *version != 1)
        throw FormatError("Unsupported workspace schema");

    Workspace w;
    w.chats = records<Chat>(requiredList(value, ws, "chats"), ws, "chats");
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

    w.theme = parseCorvelTheme(value.value("theme", Json()));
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

Json Workspace::toJson() const
{
    Json out = Json::object();
    out["schemaVersion"] = 1;
    out["chats"] = recordsJson(chats);
    out["folders"] = recordsJson(folders);
    out["projects"] = recordsJson(projects);
    out["files"] = recordsJson(files);
    out["name"] = utf8(name);
    out["avatar"] = optionalText(avatar);
    out["welcomed"] = welcomed;
    out["reduceMotion"] = reduceMotion;
    out["largeText"] = largeText;
    out["theme"] = memberName(theme);
    out["language"] = language.toJson();
    out["installedLanguages"] = recordsJson(installedLanguages);
    out["zoom"] = zoom;
    out["workspaceSidebar"] = memberName(workspaceSidebar);
    out["searchProvider"] = memberName(searchProvider);
    out["sidebarWidth"] = sidebarWidth;
    out["browserFraction"] = browserFraction;
    out["profileConfigured"] = profileConfigured;
    if (hoverSidebar)
        out["hoverSidebar"] = *hoverSidebar;
    out["sidebarTips"] = sidebarTips;
    if (chatPaneMode)
        out["chatPaneMode"] = memberName(*chatPaneMode);
    out["chatWithBrowserPane"] = memberName(chatWithBrowserPane);
    out["tabsPaneMode"] = memberName(tabsPaneMode);
    out["navigationAtBottom"] = navigationAtBottom;
    out["showBackdrop"] = showBackdrop;
    out["animateNavigation"] = animateNavigation;
    out["animateBrowser"] = animateBrowser;
    out["tamsoEnabled"] = useTamso;
    out["tamsoAutoSearch"] = tamsoAutoSearch;
    out["replyStyle"] = memberName(replyStyle);
    out["navigationSize"] = navigationSize;
    out["navigationSwipe"] = navigationSwipe;
    out["browser"] = browser.toJson();
    return out;
}

} // namespace corvel
