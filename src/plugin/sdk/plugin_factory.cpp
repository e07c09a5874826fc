/*
 * Plug-in class factory. It keeps a copy of the factory information and a vector of registered
 * classes, each with its ASCII and wide descriptions, create function and context. The
 * getClassInfo variants index that vector through entryAt, which gives null out of range, and
 * createInstance scans it by class id, creates the object and hands back the requested interface.
 * The factory holds one reference to the host context and clears gPluginFactory on destruction
 * while that points at it.
 */
#include "sdk/plugin_factory.h"

#include <cstring>

namespace Steinberg {

IPluginFactory* gPluginFactory = nullptr;

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) { FUNKNOWN_CTOR }

CPluginFactory::~CPluginFactory() {
    // Checked against this so that destroying a factory other than the published one leaves the
    // global alone.
    if (gPluginFactory == this) {
        gPluginFactory = nullptr;
    }
    // Drops the reference taken in setHostContext.
    if (hostContext != nullptr) {
        hostContext->release();
    }
    FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT(CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(_iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunction, void* context) {
    if (info == nullptr || createFunction == nullptr || isClassRegistered(FUID::fromTUID(info->cid))) {
        return false;
    }
    ClassEntry entry;
    entry.info2 = *info;
    // The wide description is built once here, so getClassInfoUnicode only copies it.
    entry.infoW.fromAscii(*info);
    entry.createFunction = createFunction;
    entry.context = context;
    // Class indexes follow registration order.
    classes.push_back(entry);
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
    for (const ClassEntry& entry : classes) {
        if (FUID::fromTUID(entry.info2.cid) == cid) {
            return true;
        }
    }
    return false;
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const {
    if (index < 0 || index >= static_cast<int32>(classes.size())) {
        return nullptr;
    }
    return &classes[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) {
        return kInvalidArgument;
    }
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr || entry == nullptr) {
        return kInvalidArgument;
    }
    // PClassInfo carries only these fields of PClassInfo2, copied as fixed-size arrays.
    std::memcpy(info->cid, entry->info2.cid, sizeof(TUID));
    info->cardinality = entry->info2.cardinality;
    std::memcpy(info->category, entry->info2.category, sizeof(info->category));
    std::memcpy(info->name, entry->info2.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr || entry == nullptr) {
        return kInvalidArgument;
    }
    *info = entry->info2;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    const ClassEntry* entry = entryAt(index);
    if (info == nullptr || entry == nullptr) {
        return kInvalidArgument;
    }
    *info = entry->infoW;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) {
        return kInvalidArgument;
    }
    for (const ClassEntry& entry : classes) {
        // Class ids are compared as sizeof(TUID) raw bytes; the first match is the only one, since
        // registerClass refuses duplicates.
        if (std::memcmp(entry.info2.cid, cid, sizeof(TUID)) != 0) {
            continue;
        }
        FUnknown* instance = entry.createFunction(entry.context);
        if (instance == nullptr) {
            return kOutOfMemory;
        }
        // The new object starts with one reference; the interface asked for holds its own.
        if (instance->queryInterface(iid, obj) != kResultOk) {
            *obj = nullptr;
        }
        // Worked count: one reference after creation, two after a successful query, one after this
        // release, held by the caller; when the query fails the count goes from one to zero.
        instance->release();
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
    if (context != nullptr) {
        // The new context gains its reference before the old one is released, so passing the
        // current context again cannot drop its last reference.
        context->addRef();
    }
    if (hostContext != nullptr) {
        hostContext->release();
    }
    hostContext = context;
    return kResultOk;
}

}  // namespace Steinberg
