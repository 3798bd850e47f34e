// The functions a component library exports with C linkage, and the symbol names the host
// looks up with dlsym. Define them with default visibility, for example:
//
//   extern "C" __attribute__((visibility("default")))
//   long GetClassObject(const char16_t* className, component::IComponentCore** object);
//
// GetClassObject is required; the others are optional, and the host has a fallback for each.
//
// Compiles as C++11 or later and needs no other header of the host.
#ifndef EXTRUN_COMPONENT_EXPORTS_H_
#define EXTRUN_COMPONENT_EXPORTS_H_

#include "component/component_object.h"

namespace component {

extern "C" {

// Creates an object of the class named `className` (a null-terminated UTF-16 text, valid only
// during the call) and stores a pointer to its IComponentCore base in `*object`. Answers non-zero
// when an object was created.
typedef long (*GetClassObjectFunction)(const char16_t* className, IComponentCore** object);

// Called with kHostCapabilities after each object is created, before its Initialize. Answer -1
// to skip Initialize; a level above 2 has the host call ApplyLanguageCode instead of
// ApplyLocale.
typedef int (*SetPlatformCapabilitiesFunction)(int capabilities);

// Destroys the object in `*object` after its Shutdown. The answer is not used.
typedef long (*DestroyObjectFunction)(IComponentCore** object);

// The library's class list, one null-terminated UTF-16 text that stays valid while the library
// is loaded. The host passes it to the platform as it is, separators and all.
typedef const char16_t* (*GetClassNamesFunction)();

// How the library wants to be attached; the host passes the number on without reading it.
typedef int (*GetAttachTypeFunction)();

}  // extern "C"

// The value the host passes to SetPlatformCapabilities.
const int kHostCapabilities = 3;

const char kGetClassObjectSymbol[] = "GetClassObject";
const char kSetPlatformCapabilitiesSymbol[] = "SetPlatformCapabilities";
const char kDestroyObjectSymbol[] = "DestroyObject";
const char kGetClassNamesSymbol[] = "GetClassNames";
const char kGetAttachTypeSymbol[] = "GetAttachType";

}  // namespace component

#endif  // EXTRUN_COMPONENT_EXPORTS_H_
