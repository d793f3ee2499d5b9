#include "platform/gst/GstVideoRendererElement.h"

#include "platform/gst/GstStaticPlugin.h"

#include <atomic>
#include <cstring>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/gstvideopool.h>
#include <gst/video/video.h>
#include <mutex>

namespace marlith::gst {

namespace videorenderer_detail {

// ---- the pool's memory ----------------------------------------------------
//
// Plain aligned memory, with one difference from the default allocator: a
// decoder that renders into the pool's buffers (the libav decoder) keeps a
// picture mapped for writing while it holds it for reference, and hands
// it on while still mapped. Handing on must then give the picture a memory
// of its own (the buffer is shared), and the default allocator copies the
// whole picture for that. Here such a copy is a read-only view of the same
// bytes: the decoder no longer writes into a picture it has handed on, and
// the view holds the pool's buffer, so the buffer goes back to the pool
// (and is written again) only when the view is gone as well. Any other
// copy is a real one.

struct KtrFrameMemory {
    GstMemory Mem;
    guint8* Block; // what was allocated; nullptr for a view
    guint8* Data; // the aligned start of the maxsize bytes
    GstMemory* Source; // the memory a view shows (held)
    gint WriteMaps; // maps for writing that are open (atomic)
    gint Views; // views of this memory that are alive (atomic)
    // The pool's buffer the memory was made for while that buffer lives
    // (atomic; set and cleared by the pool), and for a view that buffer,
    // held: it goes back to the pool only when the view is gone as well.
    GstBuffer* Owner;
};
struct KtrFrameAllocator {
    GstAllocator Parent;
};
struct KtrFrameAllocatorClass {
    GstAllocatorClass ParentClass;
};

GType ktr_frame_allocator_get_type();
G_DEFINE_TYPE(KtrFrameAllocator, ktr_frame_allocator, GST_TYPE_ALLOCATOR)

KtrFrameMemory* FrameMemory(GstMemory* Mem) { return reinterpret_cast<KtrFrameMemory*>(Mem); }

GstMemory* FrameAlloc(GstAllocator* Allocator, gsize Size, GstAllocationParams* Params) {
    GstAllocationParams defaults;
    gst_allocation_params_init(&defaults);
    const GstAllocationParams& p = Params ? *Params : defaults;
    const gsize align = p.align | gst_memory_alignment;
    const gsize maxSize = Size + p.prefix + p.padding;
    auto* m = g_new0(KtrFrameMemory, 1);
    m->Block = static_cast<guint8*>(g_try_malloc(maxSize + align));
    if (!m->Block) {
        g_free(m);
        return nullptr;
    }
    m->Data = reinterpret_cast<guint8*>((reinterpret_cast<guintptr>(m->Block) + align) & ~guintptr(align));
    gst_memory_init(GST_MEMORY_CAST(m), p.flags, Allocator, nullptr, maxSize, align, p.prefix, Size);
    if (p.prefix && (p.flags & GST_MEMORY_FLAG_ZERO_PREFIXED))
        std::memset(m->Data, 0, p.prefix);
    if (p.padding && (p.flags & GST_MEMORY_FLAG_ZERO_PADDED))
        std::memset(m->Data + p.prefix + Size, 0, p.padding);
    return GST_MEMORY_CAST(m);
}

void FrameFree(GstAllocator*, GstMemory* Mem) {
    KtrFrameMemory* m = FrameMemory(Mem);
    GstBuffer* held = m->Source ? m->Owner : nullptr;
    if (m->Source) {
        g_atomic_int_add(&FrameMemory(m->Source)->Views, -1);
        gst_memory_unref(m->Source);
    }
    g_free(m->Block);
    g_free(m);
    if (held)
        gst_buffer_unref(held);
}

gpointer FrameMap(GstMemory* Mem, GstMapInfo* Info, gsize) {
    KtrFrameMemory* m = FrameMemory(Mem);
    if (Info->flags & GST_MAP_WRITE)
        g_atomic_int_inc(&m->WriteMaps);
    return m->Data;
}

void FrameUnmap(GstMemory* Mem, GstMapInfo* Info) {
    if (Info->flags & GST_MAP_WRITE)
        g_atomic_int_add(&FrameMemory(Mem)->WriteMaps, -1);
}

// A read-only view of Size bytes at Offset of a memory's picture.
GstMemory* FrameView(GstMemory* Mem, gssize Offset, gsize Size) {
    KtrFrameMemory* m = FrameMemory(Mem);
    GstMemory* source = m->Source ? m->Source : Mem;
    auto* v = g_new0(KtrFrameMemory, 1);
    v->Source = gst_memory_ref(source);
    g_atomic_int_inc(&FrameMemory(source)->Views);
    if (auto* owner = static_cast<GstBuffer*>(g_atomic_pointer_get(&FrameMemory(source)->Owner)))
        v->Owner = gst_buffer_ref(owner);
    v->Data = FrameMemory(source)->Data;
    gst_memory_init(GST_MEMORY_CAST(v), GST_MEMORY_FLAG_READONLY, Mem->allocator, nullptr, source->maxsize, Mem->align,
                    gsize(gssize(Mem->offset) + Offset), Size);
    return GST_MEMORY_CAST(v);
}

// The size of Size bytes at Offset of a memory (Size -1: to its end), if
// they lie within it.
bool FrameSpan(const GstMemory* Mem, gssize Offset, gssize Size, gsize& Out) {
    if (Offset < 0 || gsize(Offset) > Mem->size)
        return false;
    Out = Size < 0 ? Mem->size - gsize(Offset) : gsize(Size);
    return Out <= Mem->size - gsize(Offset);
}

GstMemory* FrameShare(GstMemory* Mem, gssize Offset, gssize Size) {
    gsize size = 0;
    if (!FrameSpan(Mem, Offset, Size, size))
        return nullptr;
    return FrameView(Mem, Offset, size);
}

GstMemory* FrameCopy(GstMemory* Mem, gssize Offset, gssize Size) {
    gsize size = 0;
    if (!FrameSpan(Mem, Offset, Size, size))
        return nullptr;
    KtrFrameMemory* m = FrameMemory(Mem);
    // The whole picture of a pool buffer's memory its writer still has
    // mapped: a view. (The writer's map holds that buffer.)
    if (!m->Source && Offset == 0 && size == Mem->size && g_atomic_int_get(&m->WriteMaps) > 0 &&
        g_atomic_pointer_get(&m->Owner))
        return FrameView(Mem, 0, size);
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.align = Mem->align;
    GstMemory* copy = FrameAlloc(Mem->allocator, size, &params);
    if (!copy)
        return nullptr;
    GstMapInfo from;
    if (!gst_memory_map(Mem, &from, GST_MAP_READ)) {
        gst_memory_unref(copy);
        return nullptr;
    }
    std::memcpy(FrameMemory(copy)->Data, from.data + Offset, size);
    gst_memory_unmap(Mem, &from);
    return copy;
}

gboolean FrameIsSpan(GstMemory*, GstMemory*, gsize*) { return FALSE; }

void ktr_frame_allocator_class_init(KtrFrameAllocatorClass* Class) {
    GST_ALLOCATOR_CLASS(Class)->alloc = FrameAlloc;
    GST_ALLOCATOR_CLASS(Class)->free = FrameFree;
}
void ktr_frame_allocator_init(KtrFrameAllocator* Allocator) {
    GstAllocator* a = GST_ALLOCATOR_CAST(Allocator);
    a->mem_type = "KtrFrameMemory";
    a->mem_map_full = FrameMap;
    a->mem_unmap_full = FrameUnmap;
    a->mem_copy = FrameCopy;
    a->mem_share = FrameShare;
    a->mem_is_span = FrameIsSpan;
}

// The one allocator of every pool (kept for the process).
GstAllocator* FrameAllocator() {
    static GstAllocator* allocator = [] {
        auto* a = static_cast<GstAllocator*>(g_object_new(ktr_frame_allocator_get_type(), nullptr));
        gst_object_ref_sink(a);
        return a;
    }();
    return allocator;
}

// Whether a view of one of the buffer's memories is still alive.
bool HasLiveView(GstBuffer* Buffer) {
    for (guint i = 0, n = gst_buffer_n_memory(Buffer); i < n; ++i) {
        GstMemory* mem = gst_buffer_peek_memory(Buffer, i);
        if (mem->allocator == FrameAllocator() && g_atomic_int_get(&FrameMemory(mem)->Views) > 0)
            return true;
    }
    return false;
}

// ---- the buffer pool: a video pool whose buffer count the client decides --

struct KtrVideoBufferPool {
    GstVideoBufferPool Parent;
    // The sink that offered the pool: the decoder may keep the pool after
    // the sink has gone, so it is held weakly.
    GWeakRef Sink;
    // Signalled when a buffer comes back or the pool starts flushing.
    GMutex WaitLock;
    GCond Returned;
    guint64 Generation;
};
struct KtrVideoBufferPoolClass {
    GstVideoBufferPoolClass ParentClass;
};

GType ktr_video_buffer_pool_get_type();
G_DEFINE_TYPE(KtrVideoBufferPool, ktr_video_buffer_pool, GST_TYPE_VIDEO_BUFFER_POOL)

IVideoSinkClient* SinkClientOf(GstElement* Sink);

gboolean PoolSetConfig(GstBufferPool* Pool, GstStructure* Config) {
    auto* self = reinterpret_cast<KtrVideoBufferPool*>(Pool);
    GstCaps* caps = nullptr;
    guint size = 0, minBuffers = 0, maxBuffers = 0;
    if (!gst_buffer_pool_config_get_params(Config, &caps, &size, &minBuffers, &maxBuffers))
        return FALSE;
    GstAllocator* allocator = nullptr;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    gst_buffer_pool_config_get_allocator(Config, &allocator, &params);
    int32_t count = int32_t(std::min<guint>(std::max(minBuffers, maxBuffers), 1u << 16));
    uint32_t granted = size;
    auto* sink = static_cast<GstElement*>(g_weak_ref_get(&self->Sink));
    IVideoSinkClient* client = sink ? SinkClientOf(sink) : nullptr;
    // The alignment is a mask of the low address bits.
    const uint32_t align = params.align ? uint32_t(std::min<gsize>(params.align, 1u << 20)) + 1 : 0;
    const bool ok = client ? client->SinkPoolConfig(count, granted, align, uint32_t(std::min<gsize>(params.prefix, 1u << 30)))
                           : params.prefix == 0;
    if (sink)
        gst_object_unref(sink);
    if (!ok)
        return FALSE;
    count = std::max(count, 1);
    // Asked with a limit: a fixed number of records, the decoder waits for
    // one to come back. Asked without one (as the sink proposes): the
    // granted number is made at once and more follow while the decoder
    // keeps pictures for reference, so it can decode straight into these
    // buffers instead of copying every picture into one of them.
    gst_buffer_pool_config_set_params(Config, caps, std::max(granted, size), guint(count),
                                      maxBuffers == 0 ? 0u : guint(count));
    gst_buffer_pool_config_set_allocator(Config, FrameAllocator(), &params);
    return GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class)->set_config(Pool, Config);
}

void WakeWaiters(KtrVideoBufferPool* Self) {
    g_mutex_lock(&Self->WaitLock);
    // Atomic as well as under the lock: GLib's mutex is a futex of its own,
    // which the thread sanitizer does not see as a lock.
    __atomic_add_fetch(&Self->Generation, 1, __ATOMIC_RELEASE);
    g_cond_broadcast(&Self->Returned);
    g_mutex_unlock(&Self->WaitLock);
}

// Marks a buffer made outside the pool's count.
GQuark OutsideQuark() {
    static const GQuark q = g_quark_from_static_string("ktr-outside-pool");
    return q;
}

void PoolReleaseBuffer(GstBufferPool* Pool, GstBuffer* Buffer) {
    GstBufferPoolClass* parent = GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class);
    // A buffer made outside the count is freed, never kept.
    if (gst_mini_object_get_qdata(GST_MINI_OBJECT_CAST(Buffer), OutsideQuark())) {
        parent->free_buffer(Pool, Buffer);
    } else {
        // A picture still shown through a view of its memory is never
        // written again: the pool lets that buffer go (a tagged buffer is
        // not kept) and makes a new one when it needs one.
        if (HasLiveView(Buffer))
            GST_BUFFER_FLAG_SET(Buffer, GST_BUFFER_FLAG_TAG_MEMORY);
        parent->release_buffer(Pool, Buffer);
    }
    WakeWaiters(reinterpret_cast<KtrVideoBufferPool*>(Pool));
}

void PoolFlushStart(GstBufferPool* Pool) {
    if (GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class)->flush_start)
        GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class)->flush_start(Pool);
    WakeWaiters(reinterpret_cast<KtrVideoBufferPool*>(Pool));
}

// A buffer for the decoder once the render side has let one go. The wait is
// bounded: when it runs out the decoder gets a buffer of its own outside the
// pool, so it never writes into a picture the render side still reads.
GstFlowReturn PoolAcquireBuffer(GstBufferPool* Pool, GstBuffer** Buffer, GstBufferPoolAcquireParams* Params) {
    auto* self = reinterpret_cast<KtrVideoBufferPool*>(Pool);
    GstBufferPoolClass* parent = GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class);
    GstBufferPoolAcquireParams once{};
    if (Params)
        once = *Params;
    const bool mayWait = !(once.flags & GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT);
    once.flags = GstBufferPoolAcquireFlags(once.flags | GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT);
    int32_t waitMS = 100000;
    if (auto* sink = static_cast<GstElement*>(g_weak_ref_get(&self->Sink))) {
        if (IVideoSinkClient* client = SinkClientOf(sink))
            waitMS = std::max(client->SinkBufferWaitMS(), 0);
        gst_object_unref(sink);
    }
    const gint64 deadline = g_get_monotonic_time() + gint64(waitMS) * G_TIME_SPAN_MILLISECOND;
    for (;;) {
        g_mutex_lock(&self->WaitLock);
        const guint64 seen = __atomic_load_n(&self->Generation, __ATOMIC_ACQUIRE);
        g_mutex_unlock(&self->WaitLock);
        const GstFlowReturn r = parent->acquire_buffer(Pool, Buffer, &once);
        if (r != GST_FLOW_EOS || !mayWait)
            return r;
        const gint64 now = g_get_monotonic_time();
        if (now >= deadline)
            break;
        // In slices of a second, so a lost wake-up costs at most that.
        g_mutex_lock(&self->WaitLock);
        if (__atomic_load_n(&self->Generation, __ATOMIC_ACQUIRE) == seen)
            g_cond_wait_until(&self->Returned, &self->WaitLock, std::min(deadline, now + G_TIME_SPAN_SECOND));
        g_mutex_unlock(&self->WaitLock);
    }
    if (auto* sink = static_cast<GstElement*>(g_weak_ref_get(&self->Sink))) {
        if (IVideoSinkClient* client = SinkClientOf(sink))
            client->SinkBufferWaitTimedOut();
        gst_object_unref(sink);
    }
    const GstFlowReturn r = parent->alloc_buffer(Pool, Buffer, &once);
    if (r == GST_FLOW_OK && *Buffer)
        gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(*Buffer), OutsideQuark(), GINT_TO_POINTER(1), nullptr);
    return r;
}

// Buffers of the pool's count: their memory knows them while the pool has
// them. The buffer keeps its first memory (held) to tell it when it goes,
// even when that memory has left the buffer meanwhile.
GQuark FirstMemoryQuark() {
    static const GQuark q = g_quark_from_static_string("ktr-first-memory");
    return q;
}

GstFlowReturn PoolAllocBuffer(GstBufferPool* Pool, GstBuffer** Buffer, GstBufferPoolAcquireParams* Params) {
    const GstFlowReturn r = GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class)->alloc_buffer(Pool, Buffer, Params);
    if (r != GST_FLOW_OK || !*Buffer || gst_buffer_n_memory(*Buffer) != 1)
        return r;
    GstMemory* mem = gst_buffer_peek_memory(*Buffer, 0);
    if (mem->allocator == FrameAllocator() && !FrameMemory(mem)->Source) {
        g_atomic_pointer_set(&FrameMemory(mem)->Owner, *Buffer);
        gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(*Buffer), FirstMemoryQuark(), gst_memory_ref(mem),
                                  reinterpret_cast<GDestroyNotify>(gst_memory_unref));
    }
    return r;
}

void PoolFreeBuffer(GstBufferPool* Pool, GstBuffer* Buffer) {
    if (auto* mem = static_cast<GstMemory*>(gst_mini_object_get_qdata(GST_MINI_OBJECT_CAST(Buffer), FirstMemoryQuark())))
        g_atomic_pointer_set(&FrameMemory(mem)->Owner, nullptr);
    GST_BUFFER_POOL_CLASS(ktr_video_buffer_pool_parent_class)->free_buffer(Pool, Buffer);
}

void PoolFinalize(GObject* Object) {
    auto* self = reinterpret_cast<KtrVideoBufferPool*>(Object);
    g_weak_ref_clear(&self->Sink);
    g_cond_clear(&self->Returned);
    g_mutex_clear(&self->WaitLock);
    G_OBJECT_CLASS(ktr_video_buffer_pool_parent_class)->finalize(Object);
}

void ktr_video_buffer_pool_class_init(KtrVideoBufferPoolClass* Class) {
    GST_BUFFER_POOL_CLASS(Class)->set_config = PoolSetConfig;
    GST_BUFFER_POOL_CLASS(Class)->alloc_buffer = PoolAllocBuffer;
    GST_BUFFER_POOL_CLASS(Class)->free_buffer = PoolFreeBuffer;
    GST_BUFFER_POOL_CLASS(Class)->acquire_buffer = PoolAcquireBuffer;
    GST_BUFFER_POOL_CLASS(Class)->release_buffer = PoolReleaseBuffer;
    GST_BUFFER_POOL_CLASS(Class)->flush_start = PoolFlushStart;
    G_OBJECT_CLASS(Class)->finalize = PoolFinalize;
}
void ktr_video_buffer_pool_init(KtrVideoBufferPool* Pool) {
    g_weak_ref_init(&Pool->Sink, nullptr);
    g_mutex_init(&Pool->WaitLock);
    g_cond_init(&Pool->Returned);
    Pool->Generation = 0;
}

// ---- the sink element ---------------------------------------------------------

struct KtrVideoRenderer {
    GstBaseSink Parent;
    std::atomic<IVideoSinkClient*> Client;
    GstVideoInfo Info;
    bool HasInfo;
    bool SwapChroma; // I420 handed over as YV12
    // The buffer handed over at preroll: the render call that follows for
    // the same buffer when playing starts does not hand it over again.
    GstBuffer* PrerolledBuffer;
    // The pool last offered to the decoder (object lock).
    GstBufferPool* Pool;
};
struct KtrVideoRendererClass {
    GstBaseSinkClass ParentClass;
};

GType ktr_video_renderer_get_type();
G_DEFINE_TYPE(KtrVideoRenderer, ktr_video_renderer, GST_TYPE_BASE_SINK)

KtrVideoRenderer* Self(GstBaseSink* Sink) { return reinterpret_cast<KtrVideoRenderer*>(Sink); }

IVideoSinkClient* SinkClientOf(GstElement* Sink) { return reinterpret_cast<KtrVideoRenderer*>(Sink)->Client.load(); }

// Replaces the pool kept for flushing (nullptr drops it).
void KeepPool(KtrVideoRenderer* S, GstBufferPool* Pool) {
    GST_OBJECT_LOCK(S);
    GstBufferPool* old = S->Pool;
    S->Pool = Pool ? static_cast<GstBufferPool*>(gst_object_ref(Pool)) : nullptr;
    GST_OBJECT_UNLOCK(S);
    if (old)
        gst_object_unref(old);
}

// Sets the flushing state of the offered pool while it is active: a decoder
// waiting for a free buffer returns with "flushing".
void SetPoolFlushing(KtrVideoRenderer* S, bool Flushing) {
    GST_OBJECT_LOCK(S);
    GstBufferPool* pool = S->Pool ? static_cast<GstBufferPool*>(gst_object_ref(S->Pool)) : nullptr;
    GST_OBJECT_UNLOCK(S);
    if (!pool)
        return;
    if (gst_buffer_pool_is_active(pool))
        gst_buffer_pool_set_flushing(pool, Flushing);
    gst_object_unref(pool);
}

// System-memory raw video only: the render thread uploads from these.
#define KTR_SINK_CAPS                                                                                       \
    "video/x-raw, format=(string){ I420, YV12, NV12, YUY2, UYVY, AYUV, P010_10LE, BGRx, BGRA, BGR, RGB16, " \
    "RGB15 }, width=(int)[ 1, 16384 ], height=(int)[ 1, 16384 ]"

GstStaticPadTemplate SinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(KTR_SINK_CAPS));

TCapsStructure CapsData(GstCaps* Caps) {
    gchar* text = gst_caps_to_string(Caps);
    std::vector<TCapsStructure> all = ParseCaps(QString::fromUtf8(text));
    g_free(text);
    return all.empty() ? TCapsStructure() : all.front();
}

bool Judge(KtrVideoRenderer* S, GstCaps* Caps, bool Store) {
    if (!Caps || !gst_caps_is_fixed(Caps))
        return false;
    IVideoSinkClient* client = S->Client.load();
    return client ? client->SinkCaps(CapsData(Caps), Store) : true;
}

gboolean SinkSetCaps(GstBaseSink* Sink, GstCaps* Caps) {
    KtrVideoRenderer* s = Self(Sink);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, Caps))
        return FALSE;
    if (!Judge(s, Caps, true))
        return FALSE;
    GST_OBJECT_LOCK(Sink);
    s->Info = info;
    s->HasInfo = true;
    s->SwapChroma = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420;
    GST_OBJECT_UNLOCK(Sink);
    return TRUE;
}

gboolean SinkQuery(GstBaseSink* Sink, GstQuery* Query) {
    if (GST_QUERY_TYPE(Query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(Query, &caps);
        GstCaps* templ = gst_pad_get_pad_template_caps(GST_BASE_SINK_PAD(Sink));
        const bool ok = caps && gst_caps_can_intersect(caps, templ) && Judge(Self(Sink), caps, false);
        gst_caps_unref(templ);
        gst_query_set_accept_caps_result(Query, ok);
        return TRUE;
    }
    return GST_BASE_SINK_CLASS(ktr_video_renderer_parent_class)->query(Sink, Query);
}

gboolean SinkProposeAllocation(GstBaseSink* Sink, GstQuery* Query) {
    GstCaps* caps = nullptr;
    gboolean needPool = FALSE;
    gst_query_parse_allocation(Query, &caps, &needPool);
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return FALSE;
    KtrVideoRenderer* s = Self(Sink);
    IVideoSinkClient* client = s->Client.load();
    const guint count = guint(client ? client->SinkPoolBufferCount(2) : 2);
    if (needPool) {
        auto* pool = static_cast<KtrVideoBufferPool*>(g_object_new(ktr_video_buffer_pool_get_type(), nullptr));
        gst_object_ref_sink(pool);
        g_weak_ref_set(&pool->Sink, s);
        GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
        // No upper limit: a decoder that keeps pictures for reference in
        // the pool's buffers only renders into a pool that can grow.
        gst_buffer_pool_config_set_params(config, caps, guint(info.size), count, 0);
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
        if (!gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config)) {
            gst_object_unref(pool);
            return FALSE;
        }
        guint size = 0, minBuffers = 0, maxBuffers = 0;
        config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
        gst_buffer_pool_config_get_params(config, nullptr, &size, &minBuffers, &maxBuffers);
        gst_structure_free(config);
        gst_query_add_allocation_pool(Query, GST_BUFFER_POOL(pool), size, minBuffers, maxBuffers);
        KeepPool(s, GST_BUFFER_POOL(pool));
        gst_object_unref(pool);
    } else {
        gst_query_add_allocation_pool(Query, nullptr, guint(info.size), count, 0);
    }
    gst_query_add_allocation_meta(Query, GST_VIDEO_META_API_TYPE, nullptr);
    return TRUE;
}

// A mapped frame; the map keeps a reference of the buffer until it is
// unmapped with the last holder.
struct TGstHeldFrame final : THeldFrame {
    GstVideoFrame Frame{};
    bool Mapped = false;
    TVideoFrameView& MutableView() { return FView; }
    ~TGstHeldFrame() override {
        if (Mapped)
            gst_video_frame_unmap(&Frame);
    }
};

GstFlowReturn HandOver(GstBaseSink* Sink, GstBuffer* Buffer);

// The first frame completes the pause: it is handed over at once.
GstFlowReturn SinkPreroll(GstBaseSink* Sink, GstBuffer* Buffer) {
    KtrVideoRenderer* s = Self(Sink);
    const GstFlowReturn r = HandOver(Sink, Buffer);
    GST_OBJECT_LOCK(Sink);
    gst_buffer_replace(&s->PrerolledBuffer, r == GST_FLOW_OK ? Buffer : nullptr);
    GST_OBJECT_UNLOCK(Sink);
    return r;
}

GstFlowReturn SinkRender(GstBaseSink* Sink, GstBuffer* Buffer) {
    KtrVideoRenderer* s = Self(Sink);
    GST_OBJECT_LOCK(Sink);
    const bool again = s->PrerolledBuffer == Buffer;
    gst_buffer_replace(&s->PrerolledBuffer, nullptr);
    GST_OBJECT_UNLOCK(Sink);
    if (!again) {
        const GstFlowReturn r = HandOver(Sink, Buffer);
        if (r != GST_FLOW_OK)
            return r;
    }
    // The decoder is held until the client's position reaches the frame.
    for (;;) {
        IVideoSinkClient* client = s->Client.load();
        if (!client)
            return GST_FLOW_OK;
        switch (client->SinkWaitForRenderTime()) {
        case IVideoSinkClient::TWaitResult::Done:
            return GST_FLOW_OK;
        case IVideoSinkClient::TWaitResult::Unlocked:
            return GST_FLOW_FLUSHING;
        case IVideoSinkClient::TWaitResult::Paused: {
            // A pause that came while this frame waited completes with this
            // frame: the pipeline can go on to playing only after the sink
            // has prerolled, even when playing is asked for again at once
            // (the player does so after a seek). Returns at once when no
            // preroll is due, else once playing again (or flushing).
            const GstFlowReturn r = gst_base_sink_do_preroll(Sink, GST_MINI_OBJECT_CAST(Buffer));
            if (r != GST_FLOW_OK)
                return r;
            GST_OBJECT_LOCK(Sink);
            const bool toPlaying = GST_STATE_TARGET(Sink) == GST_STATE_PLAYING;
            GST_OBJECT_UNLOCK(Sink);
            // Playing is being entered: the client hears of it in a moment.
            if (toPlaying)
                g_usleep(1000);
            break;
        }
        }
    }
}

GstStateChangeReturn SinkChangeState(GstElement* Element, GstStateChange Transition) {
    KtrVideoRenderer* s = reinterpret_cast<KtrVideoRenderer*>(Element);
    IVideoSinkClient* client = s->Client.load();
    // The client hears of playing before the base class lets the streaming
    // thread go on, and of pausing before the base class waits for it.
    if (client && (Transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED || Transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING))
        client->SinkRunning(Transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING);
    const GstStateChangeReturn r = GST_ELEMENT_CLASS(ktr_video_renderer_parent_class)->change_state(Element, Transition);
    if (client && Transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING && r == GST_STATE_CHANGE_FAILURE)
        client->SinkRunning(false);
    return r;
}

GstFlowReturn HandOver(GstBaseSink* Sink, GstBuffer* Buffer) {
    KtrVideoRenderer* s = Self(Sink);
    IVideoSinkClient* client = s->Client.load();
    if (!client)
        return GST_FLOW_OK;
    GST_OBJECT_LOCK(Sink);
    GstVideoInfo info = s->Info;
    const bool hasInfo = s->HasInfo, swap = s->SwapChroma;
    const GstSegment segment = Sink->segment;
    GST_OBJECT_UNLOCK(Sink);
    if (!hasInfo)
        return GST_FLOW_NOT_NEGOTIATED;
    auto held = std::make_shared<TGstHeldFrame>();
    if (!gst_video_frame_map(&held->Frame, &info, Buffer, GST_MAP_READ))
        return GST_FLOW_ERROR;
    held->Mapped = true;
    GstVideoFrame& frame = held->Frame;
    TVideoFrameView& view = held->MutableView();
    view.PlaneCount = int32_t(std::min<guint>(GST_VIDEO_FRAME_N_PLANES(&frame), TVideoFrameView::MaxPlanes));
    for (int32_t i = 0; i < view.PlaneCount; ++i) {
        const int32_t from = swap && i > 0 && view.PlaneCount == 3 ? 3 - i : i;
        view.Planes[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, from));
        view.Strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, from);
        gint comps[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(frame.info.finfo, guint(from), comps);
        if (comps[0] >= 0) {
            view.RowBytes[i] = GST_VIDEO_FRAME_COMP_WIDTH(&frame, comps[0]) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, comps[0]);
            view.Rows[i] = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, comps[0]);
        }
    }
    view.Width = GST_VIDEO_FRAME_WIDTH(&frame);
    view.Height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const GstClockTime pts = GST_BUFFER_PTS(Buffer);
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        const guint64 st = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, pts);
        if (st != GST_CLOCK_TIME_NONE)
            view.StreamTime = int64_t(st / 100);
    }
    if (GST_BUFFER_DURATION_IS_VALID(Buffer))
        view.Duration = int64_t(GST_BUFFER_DURATION(Buffer) / 100);
    view.Discontinuity = GST_BUFFER_FLAG_IS_SET(Buffer, GST_BUFFER_FLAG_DISCONT);
    view.DecodeOnly = GST_BUFFER_FLAG_IS_SET(Buffer, GST_BUFFER_FLAG_DECODE_ONLY);
    // The client may keep the frame; the map holds the buffer until then.
    const bool ok = client->SinkHeldFrame(std::const_pointer_cast<const TGstHeldFrame>(held));
    held.reset();
    if (!ok) {
        GST_ELEMENT_ERROR(Sink, STREAM, FAILED, ("The video renderer could not take a frame."), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean SinkEvent(GstBaseSink* Sink, GstEvent* Event) {
    // From the start to the stop of a flush the offered pool is flushing: a
    // decoder waiting for a free buffer returns. (The base sink calls unlock
    // and unlock_stop both within the flush start.)
    if (GST_EVENT_TYPE(Event) == GST_EVENT_FLUSH_START)
        SetPoolFlushing(Self(Sink), true);
    else if (GST_EVENT_TYPE(Event) == GST_EVENT_FLUSH_STOP)
        SetPoolFlushing(Self(Sink), false);
    IVideoSinkClient* client = Self(Sink)->Client.load();
    if (client) {
        switch (GST_EVENT_TYPE(Event)) {
        case GST_EVENT_EOS:
            client->SinkEndOfStream();
            break;
        case GST_EVENT_FLUSH_STOP:
            GST_OBJECT_LOCK(Sink);
            gst_buffer_replace(&Self(Sink)->PrerolledBuffer, nullptr);
            GST_OBJECT_UNLOCK(Sink);
            client->SinkFlush();
            break;
        default:
            break;
        }
    }
    return GST_BASE_SINK_CLASS(ktr_video_renderer_parent_class)->event(Sink, Event);
}

gboolean SinkUnlock(GstBaseSink* Sink) {
    if (IVideoSinkClient* client = Self(Sink)->Client.load())
        client->SinkUnlock();
    return TRUE;
}
gboolean SinkUnlockStop(GstBaseSink* Sink) {
    if (IVideoSinkClient* client = Self(Sink)->Client.load())
        client->SinkUnlockStop();
    return TRUE;
}
gboolean SinkStart(GstBaseSink* Sink) {
    if (IVideoSinkClient* client = Self(Sink)->Client.load())
        client->SinkStart();
    return TRUE;
}
gboolean SinkStop(GstBaseSink* Sink) {
    KtrVideoRenderer* s = Self(Sink);
    GST_OBJECT_LOCK(Sink);
    s->HasInfo = false;
    gst_buffer_replace(&s->PrerolledBuffer, nullptr);
    GST_OBJECT_UNLOCK(Sink);
    KeepPool(s, nullptr);
    if (IVideoSinkClient* client = s->Client.load())
        client->SinkStop();
    return TRUE;
}

void SinkFinalize(GObject* Object) {
    KtrVideoRenderer* s = reinterpret_cast<KtrVideoRenderer*>(Object);
    gst_buffer_replace(&s->PrerolledBuffer, nullptr);
    if (s->Pool)
        gst_object_unref(s->Pool);
    s->Pool = nullptr;
    G_OBJECT_CLASS(ktr_video_renderer_parent_class)->finalize(Object);
}

void ktr_video_renderer_class_init(KtrVideoRendererClass* Class) {
    G_OBJECT_CLASS(Class)->finalize = SinkFinalize;
    GstElementClass* element = GST_ELEMENT_CLASS(Class);
    gst_element_class_set_static_metadata(element, "KTR VideoRenderer", "Sink/Video",
                                          "Keeps decoded frames for the program's render thread", "marlith");
    gst_element_class_add_static_pad_template(element, &SinkTemplate);
    element->change_state = SinkChangeState;
    GstBaseSinkClass* base = GST_BASE_SINK_CLASS(Class);
    base->set_caps = SinkSetCaps;
    base->query = SinkQuery;
    base->propose_allocation = SinkProposeAllocation;
    base->render = SinkRender;
    base->preroll = SinkPreroll;
    base->event = SinkEvent;
    base->unlock = SinkUnlock;
    base->unlock_stop = SinkUnlockStop;
    base->start = SinkStart;
    base->stop = SinkStop;
}

void ktr_video_renderer_init(KtrVideoRenderer* S) {
    S->Client.store(nullptr);
    gst_video_info_init(&S->Info);
    S->HasInfo = false;
    S->SwapChroma = false;
    S->PrerolledBuffer = nullptr;
    S->Pool = nullptr;
    // Frames are paced by the player's stream position, not the clock.
    gst_base_sink_set_sync(GST_BASE_SINK(S), FALSE);
}

gboolean PluginInit(GstPlugin* Plugin) {
    return gst_element_register(Plugin, VideoRendererFactoryName, GST_RANK_NONE, ktr_video_renderer_get_type());
}

} // namespace videorenderer_detail

bool RegisterVideoRendererElement() {
    static const bool ok = RegisterStaticPlugin("KTR_DSVideoRenderer", "The program's own video renderer",
                                                videorenderer_detail::PluginInit);
    return ok;
}

bool SetVideoRendererClient(const TElementPtr& Element, IVideoSinkClient* Client) {
    if (!Element || !G_TYPE_CHECK_INSTANCE_TYPE(Element->Native(), videorenderer_detail::ktr_video_renderer_get_type()))
        return false;
    static_cast<videorenderer_detail::KtrVideoRenderer*>(Element->Native())->Client.store(Client);
    return true;
}

bool PostVideoSizeChanged(const TElementPtr& Element, int32_t Width, int32_t Height) {
    if (!Element)
        return false;
    GstElement* e = GST_ELEMENT(Element->Native());
    GstStructure* s = gst_structure_new("video-size-changed", "width", G_TYPE_INT, Width, "height", G_TYPE_INT,
                                        Height, nullptr);
    return gst_element_post_message(e, gst_message_new_element(GST_OBJECT(e), s));
}

} // namespace marlith::gst
