// Owners for GLib and GObject things, for code that uses GLib without GTK (the keyring): one type
// per kind, each knowing how to release it.
#pragma once

#include "base/Scoped.h"

#include <glib-object.h>

template <typename T>
using GObjectRef = Scoped<T*, ReleaseWith<g_object_unref>>;
using GChars = Scoped<char*, ReleaseWith<g_free>>;
using GErrorHolder = Scoped<GError*, ReleaseWith<g_error_free>>;
using GHashTableRef = Scoped<GHashTable*, ReleaseWith<g_hash_table_unref>>;
using GMainContextRef = Scoped<GMainContext*, ReleaseWith<g_main_context_unref>>;
using GVariantRef = Scoped<GVariant*, ReleaseWith<g_variant_unref>>;
// A main-loop source (a timer, an idle call) by its id in the default context, removed with its owner.
using ScopedSource = Scoped<guint, ReleaseWith<g_source_remove>>;

namespace scoped_detail {
inline void DropSource(GSource* s)
{
    g_source_destroy(s);
    g_source_unref(s);
}
}  // namespace scoped_detail
// A source attached for a while, to any context: detached and released with its holder.
using AttachedSource = Scoped<GSource*, ReleaseWith<scoped_detail::DropSource>>;
