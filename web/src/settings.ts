// Settings of the page: outside addresses and names. The cloud origin is a build setting.

/** The cloud service origin (scheme and host, no trailing slash). */
export const cloudOrigin: string = __CLOUD_ORIGIN__;

/** The only origin a Roblox authorization URL may have. */
export const robloxOAuthOrigin = 'https://apis.roblox.com';

export const signInRedirectUri = 'robloxdev://oauth/callback';

export const privacyPolicyUrl = 'https://corvane.app/privacy';
export const termsOfServiceUrl = 'https://corvane.app/terms';
