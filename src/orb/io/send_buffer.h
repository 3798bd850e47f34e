// orb::EnlargeSendBuffer: the send buffer of a channel's stream socket, on either end.
#ifndef EXTRUN_ORB_IO_SEND_BUFFER_H_
#define EXTRUN_ORB_IO_SEND_BUFFER_H_

namespace orb {

// An AF_UNIX stream charges the bytes a writer has queued and the reader has not yet taken to the
// writer's send buffer (the reader's receive buffer plays no part), and a writer that meets the
// limit sleeps until the reader has drained most of it. With Linux's default
// (net.core.wmem_default, 208 KiB here) a 1 MiB frame crosses in about five such rounds, each a
// wake-up of the other side, costly when the two run on different CPUs; with this size it is queued
// in one go while the reader already copies out.
//
// Why the size is safe: the buffer is no memory set aside; the kernel takes memory for what is
// queued unread and frees it as the reader takes it, so an idle channel costs nothing. The
// control and object channels carry one request and its answer at a time, so what waits in one
// is at most the frame being answered, which the writer holds in its own memory anyway until its
// write returns. Only a callback channel whose reader has stopped can fill up: then the posting
// threads of its object block at this size instead of at the default: 2 MiB a socket as the
// kernel counts it, against 208 KiB, so at most 2 GiB for 1,000 objects whose platform has
// stopped reading all their callback channels (200 MiB with the default).
inline constexpr int kChannelSendBuffer = 1 << 20;

// Asks for `size` (kChannelSendBuffer for every channel) on `socket` with SO_SNDBUF, which the
// kernel caps at net.core.wmem_max for a process without CAP_NET_ADMIN; a process that holds that
// capability gets the whole size with SO_SNDBUFFORCE. The kernel reports twice the size granted (it
// counts its bookkeeping too). Never fails: a socket that keeps a smaller buffer only crosses large
// frames in more rounds.
void EnlargeSendBuffer(int socket, int size = kChannelSendBuffer) noexcept;

}  // namespace orb

#endif  // EXTRUN_ORB_IO_SEND_BUFFER_H_
