"use client";

import { memo, useEffect } from "react";
import { useRouter } from "next/navigation";
import type { PluginListenerHandle } from "@capacitor/core";
import { spaceHref } from "@/frame/routes";
import { KivoKeys, clearMessageBadge } from "@/sealing/keyMirror";
import { useRegisterPush } from "@/data/push";
import { PUSH_CHANNELS } from "./pushChannels";

// Push notifications of the phone app. In the desktop web view the push plugin
// has no native side: every call is rejected, so the run ends at the permission
// check and nothing is registered. Only the badge clearing runs (and is refused).

type Removers = PluginListenerHandle[];
const removeAll = (handles: Removers) => handles.splice(0).forEach((h) => void h.remove().catch(() => {}));

/** Clears the message badge now and whenever the app comes to the foreground. */
function useBadgeClearing() {
  useEffect(() => {
    clearMessageBadge();
    let gone = false;
    let handle: PluginListenerHandle | null = null;
    import("@capacitor/app")
      .then(({ App }) => App.addListener("appStateChange", ({ isActive }) => isActive && clearMessageBadge()))
      .then((h) => {
        if (gone) void h.remove();
        else handle = h;
      })
      .catch(() => {});
    return () => {
      gone = true;
      void handle?.remove();
    };
  }, []);
}

export const PushRegistration = memo(function PushRegistration() {
  const register = useRegisterPush();
  const router = useRouter();
  useBadgeClearing();

  useEffect(() => {
    let gone = false;
    const handles: Removers = [];
    (async () => {
      const { PushNotifications } = await import("@capacitor/push-notifications");
      for (const channel of PUSH_CHANNELS) await PushNotifications.createChannel(channel).catch(() => {});
      let { receive } = await PushNotifications.checkPermissions();
      if (receive === "prompt" || receive === "prompt-with-rationale") ({ receive } = await PushNotifications.requestPermissions());
      if (receive !== "granted" || gone) return;
      const { Capacitor } = await import("@capacitor/core");
      const platform = Capacitor.getPlatform() === "ios" ? "ios" : "android";
      handles.push(
        await PushNotifications.addListener("registration", ({ value }) => void register({ token: value, platform }).catch(() => {})),
        await PushNotifications.addListener("pushNotificationActionPerformed", ({ notification }) => {
          const data = notification.data as { spaceId?: string; messageId?: string } | undefined;
          if (data?.spaceId) router.push(spaceHref(data.spaceId, data.messageId));
        }),
        await KivoKeys.addListener("messageTap", ({ spaceId, messageId }) => router.push(spaceHref(spaceId, messageId))),
      );
      await PushNotifications.register();
      if (gone) removeAll(handles);
    })().catch(() => {});
    return () => {
      gone = true;
      removeAll(handles);
    };
  }, [register, router]);

  return null;
});
