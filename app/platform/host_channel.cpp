/*
 * Turns a method call into one encoded message for the host and its answer into a ChannelReply.
 * CodecHostChannel encodes, sends through HostContext and decodes, all within invoke.
 * downloadsChannel() shares one such channel unless a replacement is set.
 */
#include "platform/host_channel.h"

#include "codec.h"
#include "platform/host_context.h"

namespace {
HostChannel* g_downloads = nullptr;

// Stands for failures on both sides: a call that cannot be encoded and an answer that cannot be
// decoded.
ChannelReply malformed() {
    ChannelReply r;
    r.kind = ChannelReply::Error;
    r.code = QString::fromLatin1(codec::kMalformed);
    return r;
}
}  // namespace

CodecHostChannel::CodecHostChannel(QByteArray channelName) : channelName_(std::move(channelName)) {}

ChannelReply CodecHostChannel::invoke(QString method, QVariant argument) {
    const auto call = codec::encodeMethodCall(method, argument);
    // Nothing has been sent to the host at this point.
    if (!call) return malformed();
    const auto envelope = codec::decodeEnvelope(HostContext::send(channelName_.constData(), *call));
    if (!envelope) return malformed();
    ChannelReply r;
    switch (envelope->kind) {
        case codec::Envelope::NotImplemented:
            r.kind = ChannelReply::NotImplemented;
            break;
        case codec::Envelope::Success:
            r.kind = ChannelReply::Success;
            break;
        case codec::Envelope::Error:
            r.kind = ChannelReply::Error;
            break;
    }
    // Copied whatever the kind is, so callers look at kind first.
    r.value = envelope->value;
    r.code = envelope->code;
    r.message = envelope->message;
    r.details = envelope->details;
    return r;
}

HostChannel& downloadsChannel() {
    static CodecHostChannel host(BV_CHANNEL_DOWNLOADS);
    return g_downloads ? *g_downloads : host;
}

void setDownloadsChannel(HostChannel* channel) {
    g_downloads = channel;
}
