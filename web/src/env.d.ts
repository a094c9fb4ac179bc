/** The cloud service origin (scheme and host, no trailing slash), fixed at build time. */
declare const __CLOUD_ORIGIN__: string;
/** The page's own version, fixed at build time. */
declare const __APP_VERSION__: string;
