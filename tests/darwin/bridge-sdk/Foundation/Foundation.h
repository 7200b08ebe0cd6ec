// Declaration-only, for the bridge's syntax check (see ../README.md): the part of Foundation and
// the Objective-C runtime the iOS bridge uses, written from Apple's public API reference. Not
// Apple's header; nothing is built with it.
#pragma once

#include <stdint.h>

typedef bool BOOL;  // arm64 iOS: the C type
#define YES __objc_yes
#define NO __objc_no
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
#define nil nullptr  // the runtime's null object, in C++

// Availability as the reference states it, in the frameworks' own notation:
// API_AVAILABLE(ios(13.0), macos(10.15)), API_UNAVAILABLE(macos). Compiled for an iOS target
// (scripts/darwin/check-bridge.sh), a use of a later iOS's declaration outside
// `if (@available(iOS N, *))` and any use of one iOS lacks are errors.
#define VX_SDK_AVAILABLE_ios(v) __attribute__((availability(ios, introduced = v)))
#define VX_SDK_AVAILABLE_macos(v) __attribute__((availability(macos, introduced = v)))
#define VX_SDK_UNAVAILABLE_ios __attribute__((availability(ios, unavailable)))
#define VX_SDK_UNAVAILABLE_macos __attribute__((availability(macos, unavailable)))
#define VX_SDK_PICK(_1, _2, name, ...) name
#define VX_SDK_AVAILABLE1(a) VX_SDK_AVAILABLE_##a
#define VX_SDK_AVAILABLE2(a, b) VX_SDK_AVAILABLE_##a VX_SDK_AVAILABLE_##b
#define API_AVAILABLE(...) VX_SDK_PICK(__VA_ARGS__, VX_SDK_AVAILABLE2, VX_SDK_AVAILABLE1, )(__VA_ARGS__)
#define VX_SDK_UNAVAILABLE1(a) VX_SDK_UNAVAILABLE_##a
#define VX_SDK_UNAVAILABLE2(a, b) VX_SDK_UNAVAILABLE_##a VX_SDK_UNAVAILABLE_##b
#define API_UNAVAILABLE(...) VX_SDK_PICK(__VA_ARGS__, VX_SDK_UNAVAILABLE2, VX_SDK_UNAVAILABLE1, )(__VA_ARGS__)
// Nullability: inside these regions a pointer is never nil unless marked nullable, as in the
// reference; the bridge's check then refuses nil where the framework takes none.
#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")

NS_ASSUME_NONNULL_BEGIN

@interface NSObject
+ (instancetype)alloc;
+ (Class)class;
- (instancetype)init;
- (BOOL)isKindOfClass:(Class)aClass;
@end

@interface NSString : NSObject
+ (nullable instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
@property(nullable, readonly) const char* UTF8String;
@end

@interface NSNumber : NSObject
@property(readonly) NSUInteger unsignedIntegerValue;
@end

@interface NSArray : NSObject
@property(readonly) NSUInteger count;
- (id)objectAtIndex:(NSUInteger)index;
@end

@interface NSDictionary : NSObject
- (void)enumerateKeysAndObjectsUsingBlock:(void (^)(id key, id obj, BOOL* stop))block;
@end

@interface NSError : NSObject
@property(readonly) NSInteger code;
@property(readonly, copy) NSString* localizedDescription;
@end

typedef NSString* NSExceptionName;
@interface NSException : NSObject
@property(readonly, copy) NSExceptionName name;
@property(nullable, readonly, copy) NSString* reason;
@end

typedef NSString* NSNotificationName;
@interface NSNotification : NSObject
@property(nullable, readonly, copy) NSDictionary* userInfo;
@end

@class NSOperationQueue;
@interface NSNotificationCenter : NSObject
@property(class, readonly, strong) NSNotificationCenter* defaultCenter;
- (id)addObserverForName:(nullable NSNotificationName)name
                  object:(nullable id)obj
                   queue:(nullable NSOperationQueue*)queue
              usingBlock:(void (^)(NSNotification* notification))block;
- (void)removeObserver:(id)observer;
@end

typedef struct {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version;
@end

NS_ASSUME_NONNULL_END
