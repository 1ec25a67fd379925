#pragma once

#include <QString>
#include <QVariant>

struct ChannelReply {
    enum Kind { NotImplemented, Success, Error } kind = NotImplemented;
    QVariant value;
    QString code, message;
    QVariant details;
};

// A method channel to the host program. Calls are synchronous: the host answers before
// it returns.
class HostChannel {
public:
    virtual ~HostChannel() = default;
    virtual ChannelReply invoke(QString method, QVariant argument) = 0;
};

// Encodes calls with the channel codec and sends them through the host's table. Without
// a host every call is not implemented. A reply that cannot be read is the error
// "malformed"; so is an argument the codec cannot carry.
class CodecHostChannel : public HostChannel {
public:
    explicit CodecHostChannel(QByteArray channelName);
    ChannelReply invoke(QString method, QVariant argument) override;

private:
    QByteArray channelName_;
};

// "brivstore/downloads": "tray" and "done".
HostChannel& downloadsChannel();
// Tests put a fake here; nullptr restores the host's channel.
void setDownloadsChannel(HostChannel* channel);
