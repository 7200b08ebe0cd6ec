// The iOS bridge's shared helpers (Objective-C++, compiled with ARC): the VXAPPLE interface of
// platform/apple/*.h implemented over AVFoundation, AudioToolbox and Foundation. Each VXAPPLE
// call makes the one framework call it is named after; these helpers only convert between the
// wrappers and the framework objects they keep.
//
// Inside namespace VXAPPLE a wrapper's name hides the framework class of the same name: the
// framework's are written with a leading "::" ([::AVAudioEngine alloc], ::AudioBufferList).
#pragma once

#import <AVFoundation/AVFoundation.h>
#import <AudioToolbox/AudioToolbox.h>
#import <Foundation/Foundation.h>

#include <cstring>
#include <string.h>
#include <initializer_list>

#include "platform/apple/AVFoundation.h"
#include "platform/apple/AudioToolbox.h"
#include "platform/apple/CoreAudioTypes.h"
#include "platform/apple/Foundation.h"

namespace VXAPPLE {

// The records cross between the two sets of declarations by address: their layouts must agree.
static_assert(sizeof(VXAPPLE::AudioStreamBasicDescription) == sizeof(::AudioStreamBasicDescription),
              "stream description");
static_assert(sizeof(VXAPPLE::AudioBuffer) == sizeof(::AudioBuffer), "buffer");
static_assert(sizeof(VXAPPLE::AudioBufferList) == sizeof(::AudioBufferList), "buffer list");
static_assert(sizeof(VXAPPLE::AudioTimeStamp) == sizeof(::AudioTimeStamp), "time stamp");
static_assert(sizeof(VXAPPLE::AudioChannelDescription) == sizeof(::AudioChannelDescription), "channel description");
static_assert(sizeof(VXAPPLE::AudioChannelLayout) == sizeof(::AudioChannelLayout), "channel layout");
static_assert(sizeof(VXAPPLE::AudioComponentDescription) == sizeof(::AudioComponentDescription),
              "component description");
static_assert(sizeof(VXAPPLE::AURenderCallbackStruct) == sizeof(::AURenderCallbackStruct), "render callback");

struct Bridge {
  // A retained reference to the object (empty for nil), released with the last copy.
  static NativeRef Retain(id in_object) {
    if (!in_object) return NativeRef();
    return NativeRef((__bridge_retained void*)in_object, [](void* in_p) { (void)(__bridge_transfer id)in_p; });
  }
  template <class T>
  static T* Native(const NativeRef& in_ref) {
    return (__bridge T*)in_ref.get();
  }

  static NSString* Text(const char* in_text) { return in_text ? [NSString stringWithUTF8String:in_text] : nil; }
  // A copy of the text that lives as long as the program (for the interface's constants, made
  // before main: the framework's own text only lives as long as its autorelease pool).
  static const char* Keep(NSString* in_text) {
    @autoreleasepool {
      const char* text = in_text.UTF8String;
      return strdup(text ? text : "");
    }
  }
  // The constant of the list whose text the framework answered, or in_fallback: the wrappers
  // hand out pointers that live as long as the program.
  static const char* Known(NSString* in_text, std::initializer_list<const char*> in_known, const char* in_fallback) {
    const char* text = in_text ? in_text.UTF8String : nullptr;
    if (text)
      for (const char* k : in_known)
        if (std::strcmp(k, text) == 0) return k;
    return in_fallback;
  }

  // The framework's error as the wrapper's (nothing when the call failed without one).
  static void Report(::NSError* in_error, Strong<VXAPPLE::NSError>* out_error) {
    if (!in_error || !out_error) return;
    const char* text = in_error.localizedDescription.UTF8String;
    *out_error = std::make_shared<VXAPPLE::NSError>((VXAPPLE::NSInteger)in_error.code, text ? text : "");
  }

  // A framework call that reports failure through an NSError out-argument, its error reported.
  // A raised exception is a failure too, reported with its reason. In a pool of its own, as every
  // bridge call is: the engine calls from threads of its own (the audio thread), which have no
  // pool to drain the framework's autoreleased objects.
  template <class F>
  static bool Call(Strong<VXAPPLE::NSError>* out_error, F in_call) {
    @autoreleasepool {
      ::NSError* error = nil;
      bool ok = false;
      @try {
        ok = in_call(&error);
      } @catch (::NSException* e) {
        const char* reason = e.reason.UTF8String;
        if (out_error) *out_error = std::make_shared<VXAPPLE::NSError>(-1, reason ? reason : "");
        return false;
      }
      Report(error, out_error);
      return ok;
    }
  }

  // A framework call in a pool of its own. in_call returns a C++ value.
  template <class F>
  static auto Pooled(F in_call) -> decltype(in_call()) {
    @autoreleasepool {
      return in_call();
    }
  }

  // The framework raises Objective-C exceptions (AVAudioEngine for a graph call it cannot
  // honour, a query on a node it does not know, an engine it cannot make); the interface raises
  // its own NSException, which the engine catches.
  [[noreturn]] static void Raise(::NSException* in_exception) {
    const char* name = in_exception.name.UTF8String;
    const char* reason = in_exception.reason.UTF8String;
    throw VXAPPLE::NSException(name ? name : "", reason ? reason : "");
  }
  // A framework call that may raise, in a pool of its own; a raise is raised as the interface's.
  // in_call returns a C++ value (nothing of the framework's outlives the pool).
  template <class F>
  static auto Raising(F in_call) -> decltype(in_call()) {
    @autoreleasepool {
      @try {
        return in_call();
      } @catch (::NSException* e) {
        Raise(e);
      }
    }
  }
  // The same for a call whose interface answers in_failed (nil, 0) when it cannot be made.
  template <class F, class R>
  static R Answer(R in_failed, F in_call) {
    @autoreleasepool {
      @try {
        return in_call();
      } @catch (::NSException*) {
        return in_failed;
      }
    }
  }

  // ---- Formats and layouts: copies of the framework's answers ----
  static Strong<VXAPPLE::AVAudioChannelLayout> Wrap(::AVAudioChannelLayout* in_layout) {
    if (!in_layout || !in_layout.layout) return nullptr;
    const ::AudioChannelLayout* l = in_layout.layout;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(l);
    auto out = std::make_shared<VXAPPLE::AVAudioChannelLayout>();
    out->m_bytes.assign(p, p + AudioChannelLayoutSize(l->mNumberChannelDescriptions));
    if (out->m_bytes.size() < AudioChannelLayoutSize(1)) out->m_bytes.resize(AudioChannelLayoutSize(1), 0);
    return out;
  }
  static Strong<VXAPPLE::AVAudioFormat> Wrap(::AVAudioFormat* in_format) {
    if (!in_format) return nullptr;
    auto out = std::make_shared<VXAPPLE::AVAudioFormat>();
    out->m_native = Retain(in_format);
    out->m_format = (VXAPPLE::AVAudioCommonFormat)in_format.commonFormat;
    out->m_rate = in_format.sampleRate;
    out->m_channels = in_format.channelCount;
    out->m_interleaved = in_format.isInterleaved;
    out->m_layout = Wrap(in_format.channelLayout);
    return out;
  }
  static ::AVAudioFormat* Native(const Strong<VXAPPLE::AVAudioFormat>& in_format) {
    return in_format ? Native<::AVAudioFormat>(in_format->m_native) : nil;
  }

  static ::AVAudioEngine* Native(const VXAPPLE::AVAudioEngine* in_engine) {
    return in_engine ? Native<::AVAudioEngine>(in_engine->m_native) : nil;
  }

  // ---- Nodes ----
  // The input node is the engine's to make, on first use (asking for it sets up the microphone
  // path): it is asked for whenever it is needed rather than when the engine is made.
  static ::AVAudioNode* Native(const VXAPPLE::AVAudioNode* in_node) {
    if (!in_node) return nil;
    if (in_node->kind() == AVNodeKind::Input && in_node->engine()) return Native(in_node->engine()).inputNode;
    return Native<::AVAudioNode>(in_node->m_native);
  }
  template <class T>
  static Strong<T> Node(id in_native) {
    if (!in_native) return nullptr;
    auto out = std::make_shared<T>();
    out->m_native = Retain(in_native);
    return out;
  }

  // ---- Notification senders ----
  // The framework object a wrapper passed as a notification's sender stands for: the session
  // or an engine the bridge made (nil for anything else).
  static void AddSender(const void* in_wrapper, id in_native);
  static void RemoveSender(const void* in_wrapper);
  static id Sender(const void* in_wrapper);
};

}  // namespace VXAPPLE
