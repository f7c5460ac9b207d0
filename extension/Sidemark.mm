// Binds the extension's logic to FinderSync, Foundation and AppKit. Nothing is decided here.

#import <AppKit/AppKit.h>
#import <FinderSync/FinderSync.h>
#import <Foundation/Foundation.h>

#include "extension/Extension.h"
#include "extension/Log.h"

#include <memory>

namespace sidemark = Havena::sidemark;

@interface FinderSync : FIFinderSync <FIFinderSync>
@property(atomic, strong) NSURL* myFolderURL;
@end

namespace {

NSString* toNSString(const std::string& text)
{
    NSString* string = [NSString stringWithUTF8String:text.c_str()];
    return string ? string : @"";
}

std::string toText(NSString* string)
{
    const char* text = string.UTF8String;
    return text ? text : sidemark::kMissingText;
}

std::string toBytes(NSData* data)
{
    return data.length == 0 ? std::string() : std::string(static_cast<const char*>(data.bytes), data.length);
}

sidemark::Item toItem(NSURL* url)
{
    return {toText(url.path), toText(url.filePathURL.absoluteString)};
}

std::vector<sidemark::Item> selectedItems()
{
    std::vector<sidemark::Item> items;
    for (NSURL* url in [[FIFinderSyncController defaultController] selectedItemURLs])
        items.push_back(toItem(url));
    return items;
}

class FinderHost final : public sidemark::Host {
public:
    explicit FinderHost(FinderSync* owner) : finderSync(owner) {}

    std::string bundlePath() override { return toText([NSBundle mainBundle].bundlePath); }

    std::optional<sidemark::Dictionary> readPropertyList(const std::string& path) override
    {
        NSDictionary<NSString*, NSObject*>* list = [NSDictionary dictionaryWithContentsOfFile:toNSString(path)];
        if (!list)
            return std::nullopt;
        sidemark::Dictionary values;
        for (NSString* key in list)
            values[toText(key)] = toText([list objectForKey:key].description);
        return values;
    }

    void observeFolder(const std::string& path) override
    {
        NSURL* folder = [NSURL fileURLWithPath:toNSString(path)];
        finderSync.myFolderURL = folder;
        [[FIFinderSyncController defaultController] setDirectoryURLs:[NSSet setWithObject:folder]];
    }

    void registerBadge(const sidemark::Badge& badge) override
    {
        [[FIFinderSyncController defaultController] setBadgeImage:[NSImage imageNamed:toNSString(badge.image)]
                                                            label:toNSString(badge.label)
                                               forBadgeIdentifier:toNSString(badge.identifier)];
    }

    void get(const std::string& url, std::function<void(const sidemark::Reply&)> done) override
    {
        NSURL* address = [NSURL URLWithString:toNSString(url)];
        if (!address)
            return done(std::nullopt);
        // A stored reply would show a stale badge, or swallow an action.
        NSMutableURLRequest* request = [NSMutableURLRequest requestWithURL:address];
        request.cachePolicy = NSURLRequestReloadIgnoringLocalCacheData;
        const auto completion = ^(NSData* body, NSURLResponse*, NSError* error) {
            done(error ? sidemark::Reply() : sidemark::Reply(toBytes(body)));
        };
        [[[NSURLSession sharedSession] dataTaskWithRequest:request completionHandler:completion] resume];
    }

private:
    __weak FinderSync* finderSync;
};

} // namespace

@implementation FinderSync {
    std::unique_ptr<FinderHost> _host;
    std::unique_ptr<sidemark::Extension> _extension;
}

- (instancetype)init
{
    self = [super init];
    if (self) {
        _host = std::make_unique<FinderHost>(self);
        _extension = std::make_unique<sidemark::Extension>(*_host, sidemark::RealHomeDirectory());
    }
    return self;
}

- (void)beginObservingDirectoryAtURL:(NSURL*)url
{
    sidemark::Extension::beginObserving(toItem(url));
}

- (void)endObservingDirectoryAtURL:(NSURL*)url
{
    sidemark::Extension::endObserving(toItem(url));
}

- (void)requestBadgeIdentifierForURL:(NSURL*)url
{
    _extension->requestBadge(toItem(url), [url](const std::string& identifier) {
        [[FIFinderSyncController defaultController] setBadgeIdentifier:toNSString(identifier) forURL:url];
    });
}

- (NSString*)toolbarItemName
{
    return @"FinderSync";
}

- (NSString*)toolbarItemToolTip
{
    return @"FinderSync: Click the toolbar item for a menu.";
}

- (NSMenu*)menuForMenuKind:(FIMenuKind)kind
{
    NSMenu* menu = [[NSMenu alloc] initWithTitle:@""];
    for (const sidemark::MenuItem& entry : _extension->menuFor(selectedItems())) {
        NSMenuItem* item = [menu addItemWithTitle:toNSString(entry.title)
                                           action:@selector(rightClickMenuAction:)
                                    keyEquivalent:@""];
        item.tag = entry.tag;
        item.image = [NSImage imageNamed:toNSString(entry.image)];
    }
    return menu;
}

- (IBAction)rightClickMenuAction:(NSMenuItem*)sender
{
    const sidemark::MenuItem chosen{static_cast<int>(sender.tag), toText(sender.title)};
    const sidemark::Item target = toItem([[FIFinderSyncController defaultController] targetedURL]);
    _extension->rightClickMenuAction(chosen, target, selectedItems());
}

@end
