/*
 * Makes changed copies of workspace values and answers questions derived from their fields. Both
 * copyWith() methods start from a full copy and overwrite only what the change set holds, so the
 * source stays as it was. Kinds of file are told by extension alone, and the chat pane mode falls
 * back through older-to-newer levels of settings until one decides.
 */
#include "app/core/workspace.h"

#include <QStringList>

namespace corvel {

namespace {

// An empty change means "keep". A present one is written even if it holds false or an empty
// string.
template <typename T> void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// The comparison is exact and case-sensitive, so it relies on lower-case input to match the lists
// below.
bool oneOf(const QString &value, std::initializer_list<const char16_t *> options)
{
    for (const char16_t *option : options) {
        if (value == QStringView(option))
            return true;
    }
    return false;
}

} // namespace

Chat Chat::copyWith(const Changes &changes) const
{
    Chat out = *this;
    take(out.title, changes.title);
    take(out.messages, changes.messages);
    take(out.favorite, changes.favorite);
    take(out.archived, changes.archived);
    // This field is optional itself, so assigning an empty change would wipe it; removal has its
    // own flag.
    if (changes.projectId)
        out.projectId = changes.projectId;
    if (changes.folderId)
        out.folderId = changes.folderId;
    // Clearing runs after setting, so it wins when a change set asks for both.
    if (changes.clearProject)
        out.projectId.reset();
    if (changes.clearFolder)
        out.folderId.reset();
    return out;
}

// A stored format wins over the name and is returned unchanged. Otherwise "a.tar.GZ" gives "gz",
// and a name with no dot or a final dot gives an empty string, which matches none of the kinds
// below.
QString LibraryFile::extension() const
{
    if (format)
        return *format;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool LibraryFile::isImage() const
{
    return oneOf(extension(), {u"png", u"jpg", u"jpeg", u"webp", u"gif", u"bmp"});
}

bool LibraryFile::isText() const
{
    return oneOf(extension(),
                 {u"txt", u"md", u"json", u"csv", u"log", u"tsv", u"xml", u"yaml", u"yml", u"ini"});
}

bool LibraryFile::isPdf() const
{
    return extension() == u"pdf";
}

bool LibraryFile::isOffice() const
{
    return oneOf(extension(), {u"docx", u"doc", u"rtf", u"xlsx", u"xls", u"pptx", u"ppt", u"odt",
                               u"ods", u"odp"});
}

const Workspace &Workspace::initial()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // between calls.
    static const Workspace value;
    return value;
}

// A field added to the change set needs a line here as well, or its change is silently dropped.
Workspace Workspace::copyWith(const Changes &c) const
{
    Workspace out = *this;
    take(out.chats, c.chats);
    take(out.folders, c.folders);
    take(out.projects, c.projects);
    take(out.files, c.files);
    take(out.name, c.name);
    if (c.avatar)
        out.avatar = c.avatar;
    // As with a chat's project, the clear flag is applied last and beats a new avatar.
    if (c.clearAvatar)
        out.avatar.reset();
    take(out.welcomed, c.welcomed);
    take(out.reduceMotion, c.reduceMotion);
    take(out.largeText, c.largeText);
    take(out.theme, c.theme);
    take(out.language, c.language);
    take(out.installedLanguages, c.installedLanguages);
    take(out.zoom, c.zoom);
    take(out.searchProvider, c.searchProvider);
    take(out.sidebarWidth, c.sidebarWidth);
    take(out.browserFraction, c.browserFraction);
    take(out.profileConfigured, c.profileConfigured);
    take(out.sidebarTips, c.sidebarTips);
    // An unset mode has a meaning of its own in chatPane(), so an empty change must leave it
    // alone.
    if (c.chatPaneMode)
        out.chatPaneMode = c.chatPaneMode;
    take(out.chatWithBrowserPane, c.chatWithBrowserPane);
    take(out.tabsPaneMode, c.tabsPaneMode);
    take(out.navigationAtBottom, c.navigationAtBottom);
    take(out.showBackdrop, c.showBackdrop);
    take(out.animateNavigation, c.animateNavigation);
    take(out.animateBrowser, c.animateBrowser);
    take(out.useTamso, c.useTamso);
    take(out.tamsoAutoSearch, c.tamsoAutoSearch);
    take(out.replyStyle, c.replyStyle);
    take(out.navigationSize, c.navigationSize);
    take(out.navigationSwipe, c.navigationSwipe);
    take(out.browser, c.browser);
    return out;
}

// An explicit mode decides first, then hoverSidebar if set, then workspaceSidebar. With no mode
// and hoverSidebar false the result is expanded, even if workspaceSidebar says hover.
DesktopPaneMode Workspace::chatPane() const
{
    if (chatPaneMode)
        return *chatPaneMode;
    const bool hover = hoverSidebar ? *hoverSidebar : workspaceSidebar == BrowserSidebarMode::hover;
    return hover ? DesktopPaneMode::hover : DesktopPaneMode::expanded;
}

} // namespace corvel
