// The factory of the object tree: the class of a one-byte type code, as saved games name them.
// The framework registers its own classes (timer, property motion, cabinet); the components register
// theirs at start-up (components/component_classes.h), so the tree never calls upward to make one.
#pragma once

#include <cstdint>

namespace vobe {

class TVobeObject;
class TVobeBaseList;

// Makes one object of a class (see NewVobeObject).
using TVobeObjectMaker = TVobeObject* (*)(TVobeBaseList* owner);

// Gives a type code (masked with 0x7F) its class; a later registration of the same code replaces it.
void RegisterVobeClass(uint8_t code, TVobeObjectMaker make);

// Creates the object of a type code masked with 0x7F. Null for a code no class answers.
TVobeObject* CreateVobeObject(uint8_t code, TVobeBaseList* owner);

} // namespace vobe
