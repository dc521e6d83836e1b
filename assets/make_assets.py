#!/usr/bin/python3
"""Makes the console's pictures: the logo, the idle and busy animations, the two tip icons and the
three faces of the sign-in button. Run it from anywhere; it writes next to itself.

Everything is drawn at four times its size and scaled down, so edges come out anti-aliased.
Needs python3-pil (Debian) -- the system interpreter, not a virtual environment without it.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling factor
BLUE = (0, 136, 255)
DARK_BLUE = (0, 98, 204)


def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))


def down(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                 "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def logo():
    w = h = 100
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    s = SS

    def shield(inset):
        # A heater shield: straight top, sides curving into a point at the bottom.
        left, right, top, bottom = (12 + inset) * s, (88 - inset) * s, (8 + inset) * s, (94 - inset) * s
        pts = [(left, top + 6 * s), ((left + right) / 2, top), (right, top + 6 * s)]
        for i in range(0, 41):
            t = i / 40
            x = right - (right - (left + right) / 2) * (t ** 1.6)
            y = top + 6 * s + (bottom - top - 6 * s) * math.sin(t * math.pi / 2)
            pts.append((x, y))
        for i in range(40, -1, -1):
            t = i / 40
            x = left + ((left + right) / 2 - left) * (t ** 1.6)
            y = top + 6 * s + (bottom - top - 6 * s) * math.sin(t * math.pi / 2)
            pts.append((x, y))
        return pts

    shadow = canvas(w, h)
    ImageDraw.Draw(shadow).polygon([(x, y + 2 * s) for x, y in shield(0)], fill=(0, 40, 90, 90))
    shadow = shadow.filter(ImageFilter.GaussianBlur(3 * s))
    img.alpha_composite(shadow)
    d.polygon(shield(0), fill=DARK_BLUE + (255,))
    d.polygon(shield(3), fill=BLUE + (255,))
    # A lighter upper half gives the face some depth.
    hi = canvas(w, h)
    ImageDraw.Draw(hi).polygon(shield(3), fill=(255, 255, 255, 40))
    hi_mask = Image.new("L", hi.size, 0)
    ImageDraw.Draw(hi_mask).rectangle([0, 0, w * s, 46 * s], fill=255)
    hi.putalpha(Image.composite(hi.getchannel("A"), Image.new("L", hi.size, 0), hi_mask))
    img.alpha_composite(hi)
    f = font(34 * s)
    text = "GM"
    box = d.textbbox((0, 0), text, font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.text(((w * s - tw) / 2 - box[0], (50 * s - th / 2) - box[1]), text, font=f,
           fill=(255, 255, 255, 255))
    d.line([(30 * s, 72 * s), (70 * s, 72 * s)], fill=(255, 255, 255, 200), width=2 * s)
    down(img, w, h).save(os.path.join(HERE, "logo.png"))


def disc_frame(phase, rim_alpha):
    """The idle picture: a white disc with a soft blue rim and a highlight that travels round."""
    w = h = 120
    s = SS
    img = canvas(w, h)
    glow = canvas(w, h)
    ImageDraw.Draw(glow).ellipse([8 * s, 8 * s, 112 * s, 112 * s], fill=BLUE + (rim_alpha,))
    glow = glow.filter(ImageFilter.GaussianBlur(4 * s))
    img.alpha_composite(glow)
    d = ImageDraw.Draw(img)
    d.ellipse([12 * s, 12 * s, 108 * s, 108 * s], fill=(120, 190, 255, 255))
    d.ellipse([15 * s, 15 * s, 105 * s, 105 * s], fill=(255, 255, 255, 255))
    # The highlight: an arc of the rim in full blue, 70 degrees long.
    start = phase * 360 - 90
    d.arc([12 * s, 12 * s, 108 * s, 108 * s], start, start + 70, fill=BLUE + (255,), width=3 * s)
    return down(img, w, h)


def spinner_frame(step, steps):
    w = h = 120
    s = SS
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.ellipse([12 * s, 12 * s, 108 * s, 108 * s], fill=(120, 190, 255, 255))
    d.ellipse([15 * s, 15 * s, 105 * s, 105 * s], fill=(255, 255, 255, 255))
    cx = cy = 60 * s
    for i in range(steps):
        # The head of the spinner is opaque; the dots behind it fade out.
        age = (step - i) % steps
        alpha = int(255 * (1 - age / steps) ** 1.5) if age < steps else 0
        a = 2 * math.pi * i / steps - math.pi / 2
        r = 30 * s
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        rad = 7 * s
        d.ellipse([x - rad, y - rad, x + rad, y + rad], fill=BLUE + (max(alpha, 40),))
    return down(img, w, h)


def save_gif(frames, name, duration):
    # GIF has one-bit transparency: key out fully transparent pixels, keep the rest opaque.
    out = []
    for fr in frames:
        alpha = fr.getchannel("A")
        rgb = Image.new("RGB", fr.size, (255, 255, 255))
        rgb.paste(fr, mask=alpha)
        p = rgb.convert("P", palette=Image.ADAPTIVE, colors=255)
        mask = alpha.point(lambda v: 255 if v < 96 else 0)
        p.paste(255, mask=mask)
        out.append(p)
    out[0].save(os.path.join(HERE, name), save_all=True, append_images=out[1:], duration=duration,
                loop=0, transparency=255, disposal=2, optimize=False)


def idle():
    frames = []
    for i in range(16):
        pulse = 0.5 + 0.5 * math.sin(2 * math.pi * i / 16)
        frames.append(disc_frame(i / 16, int(90 + 110 * pulse)))
    save_gif(frames, "idle.gif", 90)


def busy():
    save_gif([spinner_frame(i, 7) for i in range(7)], "busy.gif", 80)


def fail_tip():
    w = h = 16
    s = SS
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.polygon([(8 * s, 1 * s), (15.5 * s, 14.5 * s), (0.5 * s, 14.5 * s)], fill=(220, 38, 38, 255))
    d.rounded_rectangle([7.1 * s, 5 * s, 8.9 * s, 10.2 * s], radius=0.9 * s, fill=(255, 255, 255, 255))
    d.ellipse([7.0 * s, 11.2 * s, 9.0 * s, 13.2 * s], fill=(255, 255, 255, 255))
    down(img, w, h).save(os.path.join(HERE, "fail_tip.png"))


def ok_tip():
    w = h = 16
    s = SS
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    d.ellipse([0.5 * s, 0.5 * s, 15.5 * s, 15.5 * s], fill=(34, 170, 80, 255))
    d.line([(4.2 * s, 8.3 * s), (6.9 * s, 11 * s), (11.8 * s, 5.2 * s)], fill=(255, 255, 255, 255),
           width=int(2 * s), joint="curve")
    down(img, w, h).save(os.path.join(HERE, "ok_tip.png"))


def sign_in(name, top, bottom, dy):
    w, h = 190, 50
    s = SS
    img = canvas(w, h)
    shadow = canvas(w, h)
    ImageDraw.Draw(shadow).rounded_rectangle([3 * s, 5 * s, 187 * s, 48 * s], radius=8 * s,
                                             fill=(0, 60, 130, 70))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(2 * s)))
    face = canvas(w, h)
    grad = Image.new("RGBA", face.size)
    gd = ImageDraw.Draw(grad)
    for y in range(h * s):
        t = y / (h * s)
        col = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        gd.line([(0, y), (w * s, y)], fill=col)
    mask = Image.new("L", face.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([2 * s, (2 + dy) * s, 188 * s, (46 + dy) * s],
                                           radius=8 * s, fill=255)
    face.paste(grad, mask=mask)
    img.alpha_composite(face)
    d = ImageDraw.Draw(img)
    f = font(18 * s)
    text = "Sign in"
    box = d.textbbox((0, 0), text, font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.text(((w * s - tw) / 2 - box[0], ((24 + dy) * s - th / 2) - box[1]), text, font=f,
           fill=(255, 255, 255, 255))
    down(img, w, h).save(os.path.join(HERE, name))


def main():
    logo()
    idle()
    busy()
    fail_tip()
    ok_tip()
    sign_in("signin_normal.png", (46, 160, 255), (0, 120, 235), 0)
    sign_in("signin_hover.png", (84, 180, 255), (20, 138, 245), 0)
    sign_in("signin_pressed.png", (0, 112, 220), (0, 92, 190), 1)


if __name__ == "__main__":
    main()
