#pragma once
// Declares the id function and the registering constructor of a UCOM interface class.
#include "game/core/ucom/UCOMObject.h"

#define NIGHTRUN_UCOM_INTERFACE(Name)                   \
    static const char* InterfaceId() { return #Name; } \
    explicit Name(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<Name>()) {}
