// The page interface of the Quellon Office desktop shell: window.QuellonDesktop as the office web
// application sees it. Declarations only. docs/page-interface.md in the shell's repository tells
// the whole story; this file follows it name for name.

// ------------------------------------------------------------------------------------------------
// Records

/** Result of "desktop-context": fixed for a build, keys in this order. */
export interface DesktopContext {
  productName: "Quellon Office";
  /** The build's version, e.g. "0.1.5". */
  version: string;
  environment: "production";
  updateChannel: "stable";
  signingAvailable: false;
}

/** Result of "get-background-settings" and "set-background-enabled". */
export interface BackgroundSettings {
  /** On: closing the window hides it to the tray. Off: closing it ends the shell. */
  enabled: boolean;
}

/** Argument "request" of "show-native-notification". */
export interface NativeNotificationRequest {
  notificationId: string;
  title: string;
  body: string;
  /** An in-app path or an https URL on office.quellon.com; anything else, null or absent means "/notifications". */
  link?: string | null;
}

/** The same request as an array of exactly four values, in field order. */
export type NativeNotificationTuple = [
  notificationId: string,
  title: string,
  body: string,
  link: string | null,
];

/** Result of "check-for-update" when a newer build exists. */
export interface UpdateInfo {
  currentVersion: string;
  /** Without a leading "v". */
  version: string;
  notes: string | null;
  /** "YYYY-MM-DD H:MM:SS.F +HH:MM:SS", or null. */
  date: string | null;
  target: "linux";
}

/** Payload of "desktop-update-progress". */
export interface UpdateProgress {
  /** Bytes received so far. */
  downloaded: number;
  /** The announced size, or null when the server announced none. */
  total: number | null;
}

// ------------------------------------------------------------------------------------------------
// Error texts. Every rejection the shell's commands and the bridge produce is a string; these
// types name the documented forms so that a page can narrow a caught value.

/** `InvalidUrl` */
export type InvalidUrlError = "نشانی نامعتبر است";
/** `UnsupportedUrl` (with a U+200C inside «نمی‌شود»). */
export type UnsupportedUrlError = "این نوع نشانی پشتیبانی نمی\u200Cشود";
/** `OpenUrlFailed` */
export type OpenUrlFailedError = "باز کردن نشانی ممکن نشد";
/** `UpdateFailed`, followed by the failing step's message (with a U+200C inside «به‌روزرسانی»). */
export type UpdateFailedError = `بررسی یا نصب به\u200Cروزرسانی ممکن نشد: ${string}`;
/** `InvalidNotification` */
export type InvalidNotificationError = "اعلان نامعتبر است";
/** The notification service refused the notification, followed by its message. */
export type NotificationRefusedError = `نمایش اعلان ممکن نشد: ${string}`;
/** `SettingsSave`, followed by the system's text. */
export type SettingsSaveError = `ذخیره تنظیمات ممکن نشد: ${string}`;

/** The page, its origin or the name is not allowed. */
export type NotAllowedError = `Command ${string} not allowed by ACL`;
/** The name is allowed but nothing in this build handles it. */
export type NotFoundError = `Command ${string} not found`;
/** A required argument is missing or has the wrong JSON type. */
export type InvalidArgsError = `invalid args \`${string}\` for command \`"${string}"\`: ${string}`;
/** The request to the shell failed for a reason other than a blocked URL scheme. */
export type LostAnswerError = `Command ${string} lost its answer: the request to the shell failed`;
/** What any call can be rejected with, whatever the command. */
export type BridgeError = NotAllowedError | NotFoundError | InvalidArgsError | LostAnswerError;

/** Rejections of the event operations when called through invoke with malformed arguments. */
export type EventOperationError =
  | "event.listen needs an event name and a handler"
  | "event.unlisten needs an event name and a listener id"
  | "event.emit needs an event name"
  | "event.emit_to needs a target and an event name";

// ------------------------------------------------------------------------------------------------
// Commands

/** Arguments of a command that reads none. */
export type NoArgs = Record<string, never>;

/** Each command: its argument object, its result and the command errors it rejects with. */
export interface Commands {
  "desktop-context": { args: NoArgs; result: DesktopContext; error: never };
  "get-background-settings": { args: NoArgs; result: BackgroundSettings; error: never };
  "set-background-enabled": {
    args: { enabled: boolean };
    result: BackgroundSettings;
    error: SettingsSaveError;
  };
  "open-external-url": {
    args: { url: string };
    result: null;
    error: InvalidUrlError | UnsupportedUrlError | OpenUrlFailedError;
  };
  "show-native-notification": {
    args: { request: NativeNotificationRequest | NativeNotificationTuple };
    result: null;
    error: InvalidNotificationError | NotificationRefusedError;
  };
  "quit-application": { args: NoArgs; result: null; error: never };
  "check-for-update": { args: NoArgs; result: UpdateInfo | null; error: UpdateFailedError };
  /** Answers only when it fails: on success the shell restarts into the new version. */
  "install-update": { args: { expectedVersion: string }; result: never; error: UpdateFailedError };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResult<C extends CommandName> = Commands[C]["result"];
/** What a call of command C can be rejected with. */
export type CommandError<C extends CommandName> = Commands[C]["error"] | BridgeError;

export interface InvokeOptions {
  /** Extra request headers. */
  headers?: Record<string, string>;
}

/** Arguments of a name outside the command table (a platform operation such as "opener.open_url"). */
export type AnyArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

/** The parameters after the name: commands without required arguments may omit them. */
export type InvokeRest<C extends string> = C extends CommandName
  ? {} extends CommandArgs<C>
    ? [args?: CommandArgs<C>, options?: InvokeOptions]
    : [args: CommandArgs<C>, options?: InvokeOptions]
  : [args?: AnyArgs, options?: InvokeOptions];

export type InvokeResult<C extends string> = C extends CommandName ? CommandResult<C> : unknown;

// ------------------------------------------------------------------------------------------------
// Events

/** The events the shell sends, with their payloads. */
export interface Events {
  "desktop-update-progress": UpdateProgress;
  /** The in-app link of the clicked notification; the window is already shown and focused. */
  "desktop-notification-link": string;
  "tray-check-update": null;
  /** The URLs in the order the system delivered them, normalised. */
  "deep-link://new-url": string[];
}

export type EventName = keyof Events;
/** The payload of event E; a name outside the catalogue carries whatever a page emitted. */
export type EventPayload<E extends string> = E extends EventName ? Events[E] : unknown;

/** What a listener receives. */
export interface EventRecord<P = unknown> {
  event: string;
  /** The listener's identifier. */
  id: number;
  /** The JSON payload, null when the event has none. */
  payload: P;
}

export type EventHandler<P = unknown> = (record: EventRecord<P>) => void;
/** Removes the listener; resolves once the shell has removed it. */
export type UnlistenFn = () => Promise<null>;
/** A webview by label ("main") or as an object. */
export type EventTarget = string | { label: string };

// ------------------------------------------------------------------------------------------------
// Service namespaces: thin wrappers over invoke("<service>.<operation>", args || {}). The access
// policy refuses all of them except opener.openUrl (rejected with NotAllowedError).

export type Operation = (args?: Record<string, unknown>) => Promise<unknown>;

export interface OpenerService {
  /** Opens an http:, https:, mailto: or tel: URL with the system's handler. */
  openUrl(args: { url: string }): Promise<null>;
}

export interface QuellonDesktop {
  /**
   * Calls a command by name. Resolves with its JSON result; rejects with a string, one of
   * CommandError<C> for the shell's commands.
   */
  invoke<C extends string>(command: C, ...rest: InvokeRest<C>): Promise<InvokeResult<C>>;
  /** Subscribes to an event; resolves with the function that unsubscribes. */
  listen<E extends string>(event: E, handler: EventHandler<EventPayload<E>>): Promise<UnlistenFn>;
  /** Sends an event to every listener of its name; a missing payload is sent as null. */
  emit<E extends string>(event: E, payload?: EventPayload<E>): Promise<null>;
  /** Sends an event to the listeners of one webview. */
  emitTo<E extends string>(target: EventTarget, event: E, payload?: EventPayload<E>): Promise<null>;

  readonly window: {
    readonly setTitle: Operation;
    readonly show: Operation;
    readonly hide: Operation;
    readonly close: Operation;
    readonly setFocus: Operation;
  };
  readonly dialog: { readonly message: Operation; readonly confirm: Operation };
  readonly notification: {
    readonly isPermissionGranted: Operation;
    readonly requestPermission: Operation;
    readonly notify: Operation;
  };
  readonly opener: Readonly<OpenerService>;
  readonly process: { readonly exit: Operation; readonly restart: Operation };
  readonly updater: { readonly check: Operation; readonly downloadAndInstall: Operation };
  readonly windowState: {
    readonly saveWindowState: Operation;
    readonly restoreState: Operation;
    readonly filename: Operation;
  };
  readonly deepLink: { readonly getCurrent: Operation };
}

declare global {
  interface Window {
    /** Present in the shell's main window, defined before the page's own scripts run; absent in a browser. */
    readonly QuellonDesktop?: QuellonDesktop;
  }
}
