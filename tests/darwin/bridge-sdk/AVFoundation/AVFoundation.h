// Declaration-only, for the bridge's syntax check (see ../README.md): the audio session, the
// audio engine and its nodes, formats and channel layouts as the iOS bridge uses them, written
// from Apple's public API reference (AVFAudio). Not Apple's header; nothing is built with it.
#pragma once

#import <Foundation/Foundation.h>
#include <CoreAudioTypes/CoreAudioTypes.h>

NS_ASSUME_NONNULL_BEGIN

// ---- Audio session ----

typedef NSString* AVAudioSessionCategory;
typedef NSString* AVAudioSessionMode;
typedef NSString* AVAudioSessionPort;
typedef NSUInteger AVAudioSessionCategoryOptions;
typedef NSUInteger AVAudioSessionSetActiveOptions;

extern AVAudioSessionCategory const AVAudioSessionCategoryAmbient;
extern AVAudioSessionCategory const AVAudioSessionCategorySoloAmbient;
extern AVAudioSessionCategory const AVAudioSessionCategoryPlayAndRecord;
extern AVAudioSessionCategory const AVAudioSessionCategoryPlayback;

extern AVAudioSessionMode const AVAudioSessionModeDefault;
extern AVAudioSessionMode const AVAudioSessionModeVoiceChat;
extern AVAudioSessionMode const AVAudioSessionModeGameChat;
extern AVAudioSessionMode const AVAudioSessionModeVideoRecording;
extern AVAudioSessionMode const AVAudioSessionModeMeasurement;
extern AVAudioSessionMode const AVAudioSessionModeMoviePlayback;
extern AVAudioSessionMode const AVAudioSessionModeVideoChat;

extern AVAudioSessionPort const AVAudioSessionPortBuiltInSpeaker;
extern AVAudioSessionPort const AVAudioSessionPortHeadphones;
extern AVAudioSessionPort const AVAudioSessionPortHDMI;
extern AVAudioSessionPort const AVAudioSessionPortBluetoothHFP;
extern AVAudioSessionPort const AVAudioSessionPortBuiltInMic;

extern NSNotificationName const AVAudioSessionInterruptionNotification;
extern NSNotificationName const AVAudioSessionRouteChangeNotification;
extern NSNotificationName const AVAudioSessionMediaServicesWereResetNotification;
extern NSNotificationName const AVAudioSessionSilenceSecondaryAudioHintNotification;
extern NSNotificationName const AVAudioEngineConfigurationChangeNotification;
extern NSString* const AVAudioSessionInterruptionTypeKey;
extern NSString* const AVAudioSessionRouteChangeReasonKey;
extern NSString* const AVAudioSessionSilenceSecondaryAudioHintTypeKey;

// The audio session and its route descriptions are iOS's (and the other devices'); macOS has none.
API_UNAVAILABLE(macos) @interface AVAudioSessionChannelDescription : NSObject
@property(readonly) AudioChannelLabel channelLabel;
@end

API_UNAVAILABLE(macos) @interface AVAudioSessionPortDescription : NSObject
@property(readonly) AVAudioSessionPort portType;
@property(readonly) NSString* portName;
@property(nullable, readonly) NSArray* channels;  // of AVAudioSessionChannelDescription; nil when undescribed
@end

API_UNAVAILABLE(macos) @interface AVAudioSessionRouteDescription : NSObject
@property(readonly) NSArray* inputs;   // of AVAudioSessionPortDescription
@property(readonly) NSArray* outputs;  // of AVAudioSessionPortDescription
@end

API_AVAILABLE(ios(3.0)) API_UNAVAILABLE(macos) @interface AVAudioSession : NSObject
+ (AVAudioSession*)sharedInstance;
- (BOOL)setCategory:(AVAudioSessionCategory)category
               mode:(AVAudioSessionMode)mode
            options:(AVAudioSessionCategoryOptions)options
              error:(NSError**)outError;
@property(readonly) AVAudioSessionCategory category;
@property(readonly) AVAudioSessionMode mode;
@property(readonly) AVAudioSessionCategoryOptions categoryOptions;
- (BOOL)setActive:(BOOL)active withOptions:(AVAudioSessionSetActiveOptions)options error:(NSError**)outError;
- (BOOL)setPreferredSampleRate:(double)sampleRate error:(NSError**)outError;
@property(readonly) double preferredSampleRate;
@property(readonly) double sampleRate;
- (BOOL)setPreferredIOBufferDuration:(NSTimeInterval)duration error:(NSError**)outError;
@property(readonly) NSTimeInterval IOBufferDuration;
- (BOOL)setPreferredInputNumberOfChannels:(NSInteger)count error:(NSError**)outError;
- (BOOL)setPreferredOutputNumberOfChannels:(NSInteger)count error:(NSError**)outError;
@property(readonly) NSInteger inputNumberOfChannels;
@property(readonly) NSInteger maximumInputNumberOfChannels;
@property(readonly) NSInteger outputNumberOfChannels;
@property(readonly) NSInteger maximumOutputNumberOfChannels;
@property(readonly) AVAudioSessionRouteDescription* currentRoute;
@property(readonly) BOOL secondaryAudioShouldBeSilencedHint;
@end

// ---- Formats and channel layouts ----

typedef UInt32 AVAudioChannelCount;
typedef UInt32 AVAudioFrameCount;
typedef NSUInteger AVAudioNodeBus;
typedef NSUInteger AVAudioCommonFormat;  // NS_ENUM(NSUInteger)

@interface AVAudioChannelLayout : NSObject
- (nullable instancetype)initWithLayoutTag:(AudioChannelLayoutTag)layoutTag;
- (nullable instancetype)initWithLayout:(const AudioChannelLayout*)layout;
@property(readonly) const AudioChannelLayout* layout;
@property(readonly) AVAudioChannelCount channelCount;
@end

@interface AVAudioFormat : NSObject
- (nullable instancetype)initWithCommonFormat:(AVAudioCommonFormat)format
                          sampleRate:(double)sampleRate
                            channels:(AVAudioChannelCount)channels
                         interleaved:(BOOL)interleaved;
- (nullable instancetype)initWithCommonFormat:(AVAudioCommonFormat)format
                          sampleRate:(double)sampleRate
                         interleaved:(BOOL)interleaved
                       channelLayout:(AVAudioChannelLayout*)layout;
@property(readonly) AVAudioCommonFormat commonFormat;
@property(readonly) double sampleRate;
@property(readonly) AVAudioChannelCount channelCount;
@property(readonly, getter=isInterleaved) BOOL interleaved;
@property(nullable, readonly) AVAudioChannelLayout* channelLayout;
@end

// ---- Nodes ----

typedef NSInteger AVAudio3DMixingSourceMode;          // NS_ENUM(NSInteger)
typedef NSInteger AVAudio3DMixingRenderingAlgorithm;  // NS_ENUM(NSInteger)
typedef NSInteger AVAudioEnvironmentDistanceAttenuationModel;  // NS_ENUM(NSInteger)
typedef struct AVAudio3DPoint {
  float x;
  float y;
  float z;
} AVAudio3DPoint;

@protocol AVAudio3DMixing
@property(nonatomic) AVAudio3DMixingRenderingAlgorithm renderingAlgorithm;
@property(nonatomic) AVAudio3DMixingSourceMode sourceMode API_AVAILABLE(ios(13.0), macos(10.15));
@end
@protocol AVAudioMixing <AVAudio3DMixing>
@end

@class AVAudioEngine;
@interface AVAudioNode : NSObject
- (AVAudioFormat*)inputFormatForBus:(AVAudioNodeBus)bus;
- (AVAudioFormat*)outputFormatForBus:(AVAudioNodeBus)bus;
@property(readonly) NSTimeInterval outputPresentationLatency;
@end

// The source and sink nodes came with iOS 13 (macOS 10.15).
typedef OSStatus (^AVAudioSourceNodeRenderBlock)(BOOL* isSilence, const AudioTimeStamp* timestamp,
                                                 AVAudioFrameCount frameCount, AudioBufferList* outputData);
API_AVAILABLE(ios(13.0), macos(10.15)) @interface AVAudioSourceNode : AVAudioNode <AVAudioMixing>
- (instancetype)initWithFormat:(AVAudioFormat*)format renderBlock:(AVAudioSourceNodeRenderBlock)block;
@end

typedef OSStatus (^AVAudioSinkNodeReceiverBlock)(const AudioTimeStamp* timestamp, AVAudioFrameCount frameCount,
                                                 const AudioBufferList* inputData);
API_AVAILABLE(ios(13.0), macos(10.15)) @interface AVAudioSinkNode : AVAudioNode
- (instancetype)initWithReceiverBlock:(AVAudioSinkNodeReceiverBlock)block;
@end

@interface AVAudioMixerNode : AVAudioNode <AVAudioMixing>
@end

@interface AVAudioEnvironmentDistanceAttenuationParameters : NSObject
@property(nonatomic) AVAudioEnvironmentDistanceAttenuationModel distanceAttenuationModel;
@property(nonatomic) float rolloffFactor;
@end
@interface AVAudioEnvironmentReverbParameters : NSObject
@property(nonatomic) BOOL enable;
@end
@interface AVAudioEnvironmentNode : AVAudioNode <AVAudioMixing>
@property(nonatomic) AVAudio3DPoint listenerPosition;
@property(nonatomic, readonly) AVAudioEnvironmentDistanceAttenuationParameters* distanceAttenuationParameters;
@property(nonatomic, readonly) AVAudioEnvironmentReverbParameters* reverbParameters;
@end

@interface AVAudioOutputNode : AVAudioNode
@end
@interface AVAudioInputNode : AVAudioNode <AVAudioMixing>
@end

@interface AVAudioEngine : NSObject
- (instancetype)init;
- (void)attachNode:(AVAudioNode*)node;
- (void)detachNode:(AVAudioNode*)node;
- (void)connect:(AVAudioNode*)node1
             to:(AVAudioNode*)node2
        fromBus:(AVAudioNodeBus)bus1
          toBus:(AVAudioNodeBus)bus2
         format:(nullable AVAudioFormat*)format;
- (void)connect:(AVAudioNode*)node1 to:(AVAudioNode*)node2 format:(nullable AVAudioFormat*)format;
- (void)disconnectNodeOutput:(AVAudioNode*)node;
- (BOOL)startAndReturnError:(NSError**)outError;
- (void)stop;
@property(readonly, getter=isRunning) BOOL running;
@property(readonly) AVAudioMixerNode* mainMixerNode;
@property(readonly) AVAudioOutputNode* outputNode;
@property(readonly) AVAudioInputNode* inputNode;
@end

// macOS's counterpart of the session's routing (the bridge must not take it: iOS lacks it).
API_AVAILABLE(macos(11.0)) API_UNAVAILABLE(ios) @interface AVAudioRoutingArbiter : NSObject
@property(class, readonly) AVAudioRoutingArbiter* sharedRoutingArbiter;
- (void)leaveArbitration;
@end

NS_ASSUME_NONNULL_END
