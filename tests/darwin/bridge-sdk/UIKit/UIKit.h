// Declaration-only, for the bridge's syntax check (see ../README.md): the application lifecycle
// notifications the iOS bridge maps, written from Apple's public API reference. Not Apple's
// header; nothing is built with it.
#pragma once

#import <Foundation/Foundation.h>

extern NSNotificationName const UIApplicationWillResignActiveNotification;
extern NSNotificationName const UIApplicationDidBecomeActiveNotification;
extern NSNotificationName const UIApplicationDidEnterBackgroundNotification;
extern NSNotificationName const UIApplicationWillEnterForegroundNotification;
