// A page written against the declarations: every call here must type-check.
import type {
  BackgroundSettings,
  CommandError,
  DesktopContext,
  UnsupportedUrlError,
  UpdateInfo,
} from "../../types/quellon-desktop";

export async function run(): Promise<void> {
  const desktop = window.QuellonDesktop;
  if (!desktop) return; // a browser, not the shell

  const context: DesktopContext = await desktop.invoke("desktop-context");
  const version: string = context.version;
  const settings: BackgroundSettings = await desktop.invoke("set-background-enabled", {
    enabled: false,
  });
  const enabled: boolean = settings.enabled;
  await desktop.invoke("get-background-settings");
  await desktop.invoke("open-external-url", { url: "https://example.com/" }, { headers: { "X-A": "1" } });
  await desktop.invoke("show-native-notification", {
    request: { notificationId: "n-1", title: "Title", body: "Body", link: null },
  });
  await desktop.invoke("show-native-notification", { request: ["n-2", "Title", "Body", "/docs/7"] });

  const info: UpdateInfo | null = await desktop.invoke("check-for-update");
  if (info) {
    try {
      await desktop.invoke("install-update", { expectedVersion: info.version });
    } catch (reason) {
      const message = reason as CommandError<"install-update">;
      console.warn(message);
    }
  }

  // Platform operations and names the build does not know go through the untyped form.
  await desktop.invoke("opener.open_url", { url: "mailto:a@example.com" });
  await desktop.opener.openUrl({ url: "tel:+4930123" });
  await desktop.window.setTitle({ title: "refused" }).catch(() => undefined);

  const unlisten = await desktop.listen("desktop-update-progress", ({ payload }) => {
    const total: number | null = payload.total;
    console.log(payload.downloaded, total);
  });
  await unlisten();
  await desktop.listen("desktop-notification-link", ({ payload }) => payload.startsWith("/"));
  await desktop.listen("tray-check-update", ({ payload }) => payload === null);
  await desktop.listen("deep-link://new-url", ({ id, payload }) => payload.map((url) => url + id));
  await desktop.emit("tray-check-update");
  await desktop.emitTo("main", "desktop-notification-link", "/documents/42");
  await desktop.emitTo({ label: "main" }, "page-own-event", { anything: true });

  const unsupported: UnsupportedUrlError = "این نوع نشانی پشتیبانی نمی\u200Cشود";
  console.log(version, enabled, unsupported);
}
