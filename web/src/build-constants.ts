// Constants the page is built with: the cloud origin (set by the build), outside addresses and
// the names the page shows.

/** The cloud service origin (scheme and host, no trailing slash). */
export const cloudOrigin: string = __CLOUD_ORIGIN__;

/** The only origin a Roblox authorization URL may have. */
export const robloxOAuthOrigin = 'https://apis.roblox.com';

export const signInRedirectUri = 'robloxdev://oauth/callback';

export const privacyPolicyUrl = 'https://corvane.app/privacy';
export const termsOfServiceUrl = 'https://corvane.app/terms';

/** The invite to the Corvane community server. */
export const communityInviteUrl = 'https://discord.gg/corvane';

/** Who the credit purchases are payable to, and who publishes the program. */
export const payeeName = 'Corvane Labs';
export const publisherName = 'Corvane Labs';

/** Where users write to when something cannot be sent through the program. */
export const supportEmail = 'support@corvane.app';
