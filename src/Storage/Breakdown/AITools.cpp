/*
 * Measures how much disk space known AI tools take up in the home folder. The catalogue names each
 * tool's folders by their default places, place turns those into real paths, and measure sizes the
 * ones that exist, drops small tools and sorts the rest by total. Sizes come from a function the
 * caller may supply, otherwise from the file tree walker.
 */
#include "Storage/Breakdown/AITools.h"

#include "Platform/PlatformPaths.h"
#include "Storage/Walk/FileTreeWalker.h"
#include "Storage/Walk/FolderListing.h"

#include <QFileInfo>

#include <algorithm>

namespace sprylo {

// Summed anew on each call from the measured folders; a tool with none totals 0.
uint64_t AIToolUsage::totalBytes() const
{
    uint64_t total = 0;
    for (const auto& folder : folders)
        total += folder.second;
    return total;
}

namespace AITools {

// Built once, on first use. The order is visible to the user where two tools have equal totals,
// and each path must be written in its default form, such as ".cache/huggingface", or place will
// not recognise its prefix.
const QList<AITool>& catalog()
{
    using Level = DiskItemImpact::Level;
    static const QList<AITool> tools {
        {QStringLiteral("Claude"),
         {QStringLiteral(".config/Claude")},
         QStringLiteral("The desktop app’s settings, caches and the Linux virtual machine it runs tasks in, which can "
                        "pass 10 GB. Deleting it signs you out; your chats stay in your account."),
         Level::checkFirst},
        {QStringLiteral("Claude Code"),
         {QStringLiteral(".claude"), QStringLiteral(".cache/claude-cli-nodejs")},
         QStringLiteral("Your Claude Code sessions, plugins and settings. Deleting it loses past sessions and signs you out."),
         Level::checkFirst},
        {QStringLiteral("Codex"),
         {QStringLiteral(".codex"), QStringLiteral(".config/Codex")},
         QStringLiteral("Codex sessions, logs, plugins and sign-in. Deleting it loses past sessions and signs you out."),
         Level::checkFirst},
        {QStringLiteral("Cursor"),
         {QStringLiteral(".config/Cursor"), QStringLiteral(".cursor")},
         QStringLiteral("Cursor’s settings, extensions and workspace history. Deleting it resets Cursor."),
         Level::checkFirst},
        {QStringLiteral("Gemini and Antigravity"),
         {QStringLiteral(".gemini"), QStringLiteral(".config/Antigravity")},
         QStringLiteral("Gemini CLI and Antigravity settings, history and browser profile. Deleting it signs you out and "
                        "loses history."),
         Level::checkFirst},
        {QStringLiteral("Windsurf"),
         {QStringLiteral(".windsurf"), QStringLiteral(".config/Windsurf")},
         QStringLiteral("Windsurf’s settings, extensions and history. Deleting it resets Windsurf."),
         Level::checkFirst},
        {QStringLiteral("ChatGPT"),
         {QStringLiteral(".config/com.openai.chat")},
         QStringLiteral("The ChatGPT app’s local data. Deleting it signs you out; your chats stay in your account."),
         Level::checkFirst},
        {QStringLiteral("Ollama models"),
         {QStringLiteral(".ollama")},
         QStringLiteral("Local AI models downloaded with Ollama. Remove one you don’t use with “ollama rm”; it downloads "
                        "again if you need it."),
         Level::checkFirst},
        {QStringLiteral("LM Studio models"),
         {QStringLiteral(".lmstudio"), QStringLiteral(".cache/lm-studio")},
         QStringLiteral("Local AI models downloaded in LM Studio. Remove ones you don’t use from My Models in LM Studio."),
         Level::checkFirst},
        {QStringLiteral("Hugging Face models"),
         {QStringLiteral(".cache/huggingface")},
         QStringLiteral("Models and datasets downloaded by Python AI libraries. They download again when a project needs "
                        "them."),
         Level::rebuilds},
    };
    return tools;
}

// With the config folder moved to "/data/cfg", ".config/Claude" becomes "/data/cfg/Claude", while
// ".claude" stays directly in the home folder.
QString place(const QString& home, const QString& relative)
{
    // The XDG folders may be moved by the environment; the tools follow them.
    static const QList<QPair<QString, QString (*)(const QString&)>> xdg {
        {QStringLiteral(".config/"), PlatformPaths::configFolder},
        {QStringLiteral(".cache/"), PlatformPaths::cacheFolder},
        {QStringLiteral(".local/share/"), PlatformPaths::dataFolder},
    };
    // Each prefix ends in a slash, so a name that merely begins with the same letters, such as
    // ".cachet", is not redirected.
    for (const auto& [prefix, folder] : xdg) {
        // The prefix is cut off because the XDG folder takes its place; keeping it would give
        // "/data/cfg/.config/Claude".
        if (relative.startsWith(prefix))
            return FolderListing::join(folder(home), relative.mid(prefix.size()));
    }
    return FolderListing::join(home, relative);
}

// Folders that do not exist are left out of a tool's usage, and a tool is judged by the sum of its
// folders, not by each one.
QList<AIToolUsage> measure(const QString& home, const QList<AITool>& tools, const SizeOf& size)
{
    // The default argument is an empty function, which would throw when called, so the walker
    // stands in for it.
    const SizeOf sizeOf = size ? size : [](const QString& path) { return FileTreeWalker::allocatedSize(path); };
    QList<AIToolUsage> listed;
    for (const AITool& tool : tools) {
        AIToolUsage usage {tool, {}};
        for (const QString& relative : tool.paths) {
            const QString path = place(home, relative);
            // A link that points nowhere is not an item.
            if (QFileInfo::exists(path))
                usage.folders.append({path, sizeOf(path)});
        }
        // The comparison is strict: a tool of 49,999,999 bytes is left out and one of 50,000,000
        // is listed. Two folders of 30,000,000 bytes each also qualify, because together they hold
        // 60,000,000.
        if (usage.totalBytes() > listingThreshold)
            listed << usage;
    }
    // Stable, so tools of equal size keep their catalogue order and the list does not shuffle
    // between measurements.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const AIToolUsage& a, const AIToolUsage& b) { return a.totalBytes() > b.totalBytes(); });
    return listed;
}

} // namespace AITools
} // namespace sprylo
