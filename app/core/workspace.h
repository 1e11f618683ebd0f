#pragma once

// The workspace document: all the state the application keeps, as immutable values.
// A change is a new value made with copyWith; the shell saves the whole new Workspace before
// it replaces the one in memory. The JSON form is written by toJson and read by fromJson
// (workspace_json.cpp); its key order and number forms are part of the stored format.

#include "app/core/app_enums.h"
#include "app/core/browser_data.h"
#include "app/core/corvel_theme.h"
#include "app/core/language_pack.h"
#include "app/core/search_provider.h"
#include "app/core/utc_time.h"
#include "base/errors.h"
#include "base/reply_style.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace corvel {

using Json = nlohmann::ordered_json;

// Stored by member name; never rename or reorder.
enum class MessageRole
{
    user,
    assistant,
    research,
    calculation
};

// One cited source of an answer.
struct ChatSource
{
    QString title;
    QString url; // always https on one of the allowed reference hosts
    QString extract;
    // The knowledge-base item of an encyclopedia article. The research tools use it while
    // composing an answer; it is never stored.
    std::optional<QString> wikibaseItem;

    // A source, or nullopt for anything that is not a valid stored source.
    static std::optional<ChatSource> parse(const Json &value);
    Json toJson() const;

    friend bool operator==(const ChatSource &, const ChatSource &) = default;
};

// One chat message.
struct Message
{
    QString text;
    QList<QString> fileIds;
    UtcTime sentAt;
    MessageRole role = MessageRole::user;
    QList<ChatSource> sources;
    bool isModelInfo = false;

    static Message fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const Message &, const Message &) = default;
};

// One conversation.
struct Chat
{
    QString id;
    QString title;
    QList<Message> messages; // oldest first
    bool favorite = false;
    bool archived = false;
    std::optional<QString> projectId;
    std::optional<QString> folderId;

    // Fields left unset keep their value; clearProject and clearFolder win over the ids.
    struct Changes
    {
        std::optional<QString> title = {};
        std::optional<QList<Message>> messages = {};
        std::optional<bool> favorite = {};
        std::optional<bool> archived = {};
        std::optional<QString> projectId = {};
        std::optional<QString> folderId = {};
        bool clearProject = false;
        bool clearFolder = false;
    };
    Chat copyWith(const Changes &changes) const;

    static Chat fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const Chat &, const Chat &) = default;
};

struct ChatFolder
{
    QString id;
    QString name;
    std::optional<QString> parentId; // nullopt at the top level

    static ChatFolder fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const ChatFolder &, const ChatFolder &) = default;
};

struct Project
{
    QString id;
    QString name;
    QString description;

    static Project fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const Project &, const Project &) = default;
};

// One file of the local library. Its bytes live in the store under the id.
struct LibraryFile
{
    QString id;
    QString name; // as picked or given; shown to the user
    std::int64_t size = 0;
    // The sniffed content kind, kept only when it differs from the kind the name gives.
    std::optional<QString> format;
    std::optional<UtcTime> addedAt;

    // format when set, else the lower-cased text after the last "." of the name.
    QString extension() const;
    bool isImage() const;
    bool isText() const;
    bool isPdf() const;
    bool isOffice() const;

    static LibraryFile fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const LibraryFile &, const LibraryFile &) = default;
};

// The whole stored state. Field order is the key order of the document.
struct Workspace
{
    QList<Chat> chats;
    QList<ChatFolder> folders;
    QList<Project> projects;
    QList<LibraryFile> files;
    QString name;
    std::optional<QString> avatar; // base64 text of a PNG image, kept as stored
    bool welcomed = false;
    bool reduceMotion = false;
    bool largeText = false;
    CorvelTheme theme = CorvelTheme::midnight;
    LanguagePack language = LanguagePack::system();
    QList<LanguagePack> installedLanguages;
    int zoom = 100;
    BrowserSidebarMode workspaceSidebar = BrowserSidebarMode::hidden;
    SearchProvider searchProvider = SearchProvider::yandex;
    double sidebarWidth = 232;
    double browserFraction = 0.59;
    bool profileConfigured = false;
    std::optional<bool> hoverSidebar;
    bool sidebarTips = true;
    std::optional<DesktopPaneMode> chatPaneMode;
    DesktopPaneMode chatWithBrowserPane = DesktopPaneMode::hover;
    DesktopPaneMode tabsPaneMode = DesktopPaneMode::hidden;
    bool navigationAtBottom = false;
    bool showBackdrop = true;
    bool animateNavigation = true;
    bool animateBrowser = true;
    bool useTamso = true; // stored as "tamsoEnabled"
    bool tamsoAutoSearch = true;
    ReplyStyle replyStyle = ReplyStyle::neutral;
    int navigationSize = 0;
    bool navigationSwipe = false;
    BrowserData browser = BrowserData::empty();

    static constexpr int minZoom = 75;
    static constexpr int maxZoom = 160;
    static constexpr double minSidebarWidth = 180;
    static constexpr double maxSidebarWidth = 380;
    static constexpr double minBrowserFraction = 0.27;
    static constexpr double maxBrowserFraction = 0.73;
    static constexpr int maxNavigationSize = 2;

    // The default document.
    static const Workspace &initial();

    // Fields left unset keep their value; nothing is validated or clamped here (the reader
    // clamps). The two older rail settings cannot be changed: they only feed chatPane.
    struct Changes
    {
        std::optional<QList<Chat>> chats = {};
        std::optional<QList<ChatFolder>> folders = {};
        std::optional<QList<Project>> projects = {};
        std::optional<QList<LibraryFile>> files = {};
        std::optional<QString> name = {};
        std::optional<QString> avatar = {};
        std::optional<bool> welcomed = {};
        std::optional<bool> reduceMotion = {};
        std::optional<bool> largeText = {};
        std::optional<CorvelTheme> theme = {};
        std::optional<LanguagePack> language = {};
        std::optional<QList<LanguagePack>> installedLanguages = {};
        std::optional<int> zoom = {};
        std::optional<SearchProvider> searchProvider = {};
        std::optional<double> sidebarWidth = {};
        std::optional<double> browserFraction = {};
        std::optional<bool> profileConfigured = {};
        std::optional<bool> sidebarTips = {};
        std::optional<DesktopPaneMode> chatPaneMode = {};
        std::optional<DesktopPaneMode> chatWithBrowserPane = {};
        std::optional<DesktopPaneMode> tabsPaneMode = {};
        std::optional<bool> navigationAtBottom = {};
        std::optional<bool> showBackdrop = {};
        std::optional<bool> animateNavigation = {};
        std::optional<bool> animateBrowser = {};
        std::optional<bool> useTamso = {};
        std::optional<bool> tamsoAutoSearch = {};
        std::optional<ReplyStyle> replyStyle = {};
        std::optional<int> navigationSize = {};
        std::optional<bool> navigationSwipe = {};
        std::optional<BrowserData> browser = {};
        bool clearAvatar = false; // wins over avatar
    };
    Workspace copyWith(const Changes &changes) const;

    // The effective mode of the desktop chat-history rail.
    DesktopPaneMode chatPane() const;

    // Throws FormatError("Unsupported workspace schema") for another version, TypeError for
    // a missing or mistyped field, and whatever the language pack reader throws.
    static Workspace fromJson(const Json &value);
    Json toJson() const;
    // The compact text of toJson(), byte for byte, written without building the JSON tree
    // first; this is what the store saves, many times a session, for large histories.
    std::string toJsonText() const;

    friend bool operator==(const Workspace &, const Workspace &) = default;
};

} // namespace corvel
